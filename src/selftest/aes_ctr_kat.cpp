#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "selftest/kat_support.h"
#include "selftest/kat_vectors.h"

// Encrypts the stored plaintext and decrypts the stored ciphertext, each
// checked on its own; the decryption takes its key, counter and block pair
// from decryptVectors.
uint32_t runAesCtrKat(const AesCtrKat& vectors, const AesCtrKat& decryptVectors) {
    using CryptoPP::StreamTransformationFilter;
    try {
        const std::string key = katBytes(vectors.key, kAesKatKeyLength);
        const std::string counter = katBytes(vectors.counter, kAesKatBlockLength);
        const std::string plaintext = katBytes(vectors.plaintext, kAesKatBlockLength);
        const std::string expected = katBytes(vectors.ciphertext, kAesKatBlockLength);
        std::string ciphertext, decrypted;

        CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption encryption;
        encryption.SetKeyWithIV(katData(key), key.size(), katData(counter));
        CryptoPP::StringSource(plaintext, true,
                               new StreamTransformationFilter(encryption, new CryptoPP::StringSink(ciphertext),
                                                              StreamTransformationFilter::DEFAULT_PADDING));
        if (ciphertext != expected) return CRYPTOIMPL_ERROR_FATAL;

        const std::string decryptKey = katBytes(decryptVectors.key, kAesKatKeyLength);
        const std::string decryptCounter = katBytes(decryptVectors.counter, kAesKatBlockLength);
        const std::string decryptInput = katBytes(decryptVectors.ciphertext, kAesKatBlockLength);
        const std::string decryptExpected = katBytes(decryptVectors.plaintext, kAesKatBlockLength);
        CryptoPP::CTR_Mode<CryptoPP::AES>::Decryption decryption;
        decryption.SetKeyWithIV(katData(decryptKey), decryptKey.size(), katData(decryptCounter));
        CryptoPP::StringSource(decryptInput, true,
                               new StreamTransformationFilter(decryption, new CryptoPP::StringSink(decrypted),
                                                              StreamTransformationFilter::DEFAULT_PADDING));
        return decrypted == decryptExpected ? CRYPTOIMPL_SUCCESS : CRYPTOIMPL_ERROR_FATAL;
    } catch (...) {
        return CRYPTOIMPL_ERROR_FATAL;
    }
}

uint32_t runAesCtrKat(const AesCtrKat& vectors) { return runAesCtrKat(vectors, vectors); }

uint32_t CryptoAesCtrTest() { return runAesCtrKat(kAesCtrKat); }
