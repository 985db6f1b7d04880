#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>

#include "selftest/kat_support.h"
#include "selftest/kat_vectors.h"

namespace {

// A tag must authenticate something and fit the 16-byte GCM tag.
bool validTagSize(size_t tagSize) { return tagSize > 0 && tagSize <= CryptoPP::AES::BLOCKSIZE; }

}  // namespace

uint32_t aesGcmEncryptKat(const std::string& key, const std::string& iv, const std::string& aad,
                          const std::string& plaintext, size_t tagSize, std::string& ciphertext, std::string& tag) {
    if (!validTagSize(tagSize)) return CRYPTOIMPL_ERROR_FATAL;
    try {
        CryptoPP::GCM<CryptoPP::AES>::Encryption encryption;
        encryption.SetKeyWithIV(katData(key), key.size(), katData(iv), iv.size());

        // The sink receives the ciphertext followed by the truncated tag.
        ciphertext.clear();
        ciphertext.resize(plaintext.size() + tagSize);
        CryptoPP::AuthenticatedEncryptionFilter filter(
            encryption, new CryptoPP::ArraySink(reinterpret_cast<CryptoPP::byte*>(&ciphertext[0]), ciphertext.size()),
            false, static_cast<int>(tagSize), CryptoPP::DEFAULT_CHANNEL,
            CryptoPP::BlockPaddingSchemeDef::DEFAULT_PADDING);
        // The additional data's message ends before the plaintext is fed,
        // even when it is empty.
        filter.ChannelPut(CryptoPP::AAD_CHANNEL, katData(aad), aad.size());
        filter.ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, katData(plaintext), plaintext.size());
        filter.ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);

        tag = ciphertext.substr(plaintext.size());
        ciphertext.resize(plaintext.size());
        return CRYPTOIMPL_SUCCESS;
    } catch (...) {
        return CRYPTOIMPL_ERROR_FATAL;
    }
}

uint32_t aesGcmDecryptKat(const std::string& key, const std::string& iv, const std::string& aad,
                          const std::string& ciphertext, const std::string& tag, std::string& decrypted) {
    using CryptoPP::AuthenticatedDecryptionFilter;
    if (!validTagSize(tag.size())) return CRYPTOIMPL_ERROR_FATAL;
    try {
        CryptoPP::GCM<CryptoPP::AES>::Decryption decryption;
        decryption.SetKeyWithIV(katData(key), key.size(), katData(iv), iv.size());

        // A tag that does not match throws at the end of the default
        // channel's message.
        AuthenticatedDecryptionFilter filter(
            decryption, nullptr,
            AuthenticatedDecryptionFilter::MAC_AT_BEGIN | AuthenticatedDecryptionFilter::THROW_EXCEPTION,
            static_cast<int>(tag.size()), CryptoPP::BlockPaddingSchemeDef::DEFAULT_PADDING);
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, katData(tag), tag.size());
        filter.ChannelPut(CryptoPP::AAD_CHANNEL, katData(aad), aad.size());
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, katData(ciphertext), ciphertext.size());
        filter.ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
        filter.ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);
        if (!filter.GetLastResult()) return CRYPTOIMPL_ERROR_FATAL;

        filter.SetRetrievalChannel(CryptoPP::DEFAULT_CHANNEL);
        // Never take more than the ciphertext's length.
        if (filter.MaxRetrievable() != ciphertext.size()) return CRYPTOIMPL_ERROR_FATAL;
        decrypted.resize(ciphertext.size());
        filter.Get(reinterpret_cast<CryptoPP::byte*>(&decrypted[0]), decrypted.size());
        return CRYPTOIMPL_SUCCESS;
    } catch (...) {
        return CRYPTOIMPL_ERROR_FATAL;
    }
}

// Encrypts the stored plaintext and decrypts the stored ciphertext and tag,
// each checked on its own; the decryption takes its inputs and expected
// plaintext from decryptVectors.
uint32_t runAesGcmKat(const AesGcmKat& vectors, const AesGcmKat& decryptVectors) {
    try {
        const std::string key = katBytes(vectors.key, kAesKatKeyLength);
        const std::string iv = katBytes(vectors.iv, kAesGcmKatIvLength);
        const std::string aad = katBytes(vectors.aad, kAesGcmKatAadLength);
        const std::string plaintext = katBytes(vectors.plaintext, kAesKatBlockLength);
        const std::string expectedCiphertext = katBytes(vectors.ciphertext, kAesKatBlockLength);
        const std::string expectedTag = katBytes(vectors.tag, kAesGcmKatTagLength);
        std::string ciphertext, tag, decrypted;

        if (aesGcmEncryptKat(key, iv, aad, plaintext, expectedTag.size(), ciphertext, tag) != CRYPTOIMPL_SUCCESS ||
            ciphertext != expectedCiphertext || tag != expectedTag) {
            return CRYPTOIMPL_ERROR_FATAL;
        }

        const std::string decryptKey = katBytes(decryptVectors.key, kAesKatKeyLength);
        const std::string decryptIv = katBytes(decryptVectors.iv, kAesGcmKatIvLength);
        const std::string decryptAad = katBytes(decryptVectors.aad, kAesGcmKatAadLength);
        const std::string decryptCiphertext = katBytes(decryptVectors.ciphertext, kAesKatBlockLength);
        const std::string decryptTag = katBytes(decryptVectors.tag, kAesGcmKatTagLength);
        const std::string decryptExpected = katBytes(decryptVectors.plaintext, kAesKatBlockLength);
        if (aesGcmDecryptKat(decryptKey, decryptIv, decryptAad, decryptCiphertext, decryptTag, decrypted) !=
                CRYPTOIMPL_SUCCESS ||
            decrypted != decryptExpected) {
            return CRYPTOIMPL_ERROR_FATAL;
        }
        return CRYPTOIMPL_SUCCESS;
    } catch (...) {  // only copying the vectors can throw here
        return CRYPTOIMPL_ERROR_FATAL;
    }
}

uint32_t runAesGcmKat(const AesGcmKat& vectors) { return runAesGcmKat(vectors, vectors); }

uint32_t CryptoAesGcmTest() { return runAesGcmKat(kAesGcmKat); }
