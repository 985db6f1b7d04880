// RSA key generation, public-key derivation and release on g_rsa.
#include <memory>

#include "rsa/crypto_rsa.h"

CryptoRsa::KeyGenerationStep CryptoRsa::s_keyGenerationOverride = nullptr;

uint32_t CryptoRsa::generatePrivateKey(cryptoImpl_RsaKey** out, uint32_t bits) {
    if (!checkInitialized("generatePrivateKey")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return mapExceptions("generatePrivateKey", true, [&]() -> uint32_t {
        auto key = std::make_unique<CryptoPP::InvertibleRSAFunction>();
        if (s_keyGenerationOverride != nullptr) {
            s_keyGenerationOverride(*key, m_rng, bits);
        } else {
            // No exponent is passed: every key gets Crypto++'s default, 17.
            key->GenerateRandomWithKeySize(m_rng, bits);
        }
        if (!key->Validate(m_rng, kValidationLevel)) {
            cryptoLogMessage(logsource::kRsa, __LINE__,
                             "CryptoRsa::generatePrivateKey generate key failed to validate.");
            return CRYPTOIMPL_ERROR_KEY_VALIDATION;
        }
        *out = rsaKeyHandle(key.release());
        return CRYPTOIMPL_SUCCESS;
    });
}

uint32_t CryptoRsa::generatePublicKey(cryptoImpl_RsaKey* privateKey, cryptoImpl_RsaKey** out) {
    if (!checkInitialized("generatePublicKey")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return mapExceptions("generatePublicKey", true, [&]() -> uint32_t {
        // Copies only the modulus and public exponent: the RSAFunction part.
        auto key = std::make_unique<CryptoPP::RSAFunction>(*rsaKeyObject(privateKey));
        if (!key->Validate(m_rng, kValidationLevel)) return CRYPTOIMPL_ERROR_KEY_VALIDATION;
        *out = rsaKeyHandle(key.release());
        return CRYPTOIMPL_SUCCESS;
    });
}

uint32_t CryptoRsa::releasePrivateKey(cryptoImpl_RsaKey* key) {
    if (!checkInitialized("releasePrivateKey")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    delete rsaKeyObject(key);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t CryptoRsa::releasePublicKey(cryptoImpl_RsaKey* key) {
    if (!checkInitialized("releasePublicKey")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    delete rsaKeyObject(key);
    return CRYPTOIMPL_SUCCESS;
}
