#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <exception>

#include "selftest/kat_support.h"
#include "selftest/kat_vectors.h"

// One block each way, without padding; the sources take explicit lengths so
// the plaintext's zero bytes are carried whole. The decryption takes its key
// and block pair from decryptVectors.
uint32_t runAesEcbKat(const AesEcbKat& vectors, const AesEcbKat& decryptVectors) {
    using CryptoPP::StreamTransformationFilter;
    try {
        const std::string key = katBytes(vectors.key, kAesKatKeyLength);
        const std::string plaintext = katBytes(vectors.plaintext, kAesKatBlockLength);
        const std::string expected = katBytes(vectors.ciphertext, kAesKatBlockLength);
        std::string ciphertext, decrypted;

        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption encryption;
        encryption.SetKey(katData(key), key.size());
        CryptoPP::StringSource(katData(plaintext), plaintext.size(), true,
                               new StreamTransformationFilter(encryption, new CryptoPP::StringSink(ciphertext),
                                                              StreamTransformationFilter::NO_PADDING));
        if (ciphertext != expected) return CRYPTOIMPL_ERROR_FATAL;

        const std::string decryptKey = katBytes(decryptVectors.key, kAesKatKeyLength);
        const std::string decryptInput = katBytes(decryptVectors.ciphertext, kAesKatBlockLength);
        const std::string decryptExpected = katBytes(decryptVectors.plaintext, kAesKatBlockLength);
        CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption decryption;
        decryption.SetKey(katData(decryptKey), decryptKey.size());
        CryptoPP::StringSource(katData(decryptInput), decryptInput.size(), true,
                               new StreamTransformationFilter(decryption, new CryptoPP::StringSink(decrypted),
                                                              StreamTransformationFilter::NO_PADDING));
        return decrypted == decryptExpected ? CRYPTOIMPL_SUCCESS : CRYPTOIMPL_ERROR_FATAL;
    } catch (const std::exception&) {  // Crypto++'s exceptions and bad_alloc alike
        return CRYPTOIMPL_ERROR_FATAL;
    }
}

uint32_t runAesEcbKat(const AesEcbKat& vectors) { return runAesEcbKat(vectors, vectors); }

uint32_t CryptoAesEcbTest() { return runAesEcbKat(kAesEcbKat); }
