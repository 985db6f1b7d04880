// The RSA object of the process, g_rsa: the random adapter through which
// every RSA operation draws from g_drbgPool, and the methods behind the
// cryptoImpl_rsa_ exports.
#pragma once

#include <cryptopp/cryptlib.h>
#include <cryptopp/fips140.h>
#include <cryptopp/rsa.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "core/logger.h"
#include "random/hmac_drbg_cryptopp.h"
#include "tessarine.h"

class HmacDrbgPool;

// A key handle points at an RSAFunction: the object itself for a public
// key, the RSAFunction part of an InvertibleRSAFunction for a private key.
inline CryptoPP::RSAFunction* rsaKeyObject(cryptoImpl_RsaKey* handle) {
    return reinterpret_cast<CryptoPP::RSAFunction*>(handle);
}
// What a scheme's signer, verifier, encryptor or decryptor is built from;
// the scheme copies what it needs, and throws if the key lacks a part.
inline const CryptoPP::CryptoMaterial& rsaKeyMaterial(cryptoImpl_RsaKey* handle) { return *rsaKeyObject(handle); }
inline cryptoImpl_RsaKey* rsaKeyHandle(CryptoPP::RSAFunction* key) { return reinterpret_cast<cryptoImpl_RsaKey*>(key); }

class CryptoRsa {
public:
    CryptoRsa();
    ~CryptoRsa();
    CryptoRsa(const CryptoRsa&) = delete;
    CryptoRsa& operator=(const CryptoRsa&) = delete;

    // Sets initialized and attaches rng to the pool; always 0.
    uint32_t initialize(HmacDrbgPool* pool);
    // Clears initialized and detaches rng; always 0.
    uint32_t shutdown();
    bool isInitialized() const { return m_initialized.load(std::memory_order_relaxed); }
    HmacDrbg_CryptoPP& rng() { return m_rng; }

    // Key generation and release.
    uint32_t generatePrivateKey(cryptoImpl_RsaKey** out, uint32_t bits);
    uint32_t generatePublicKey(cryptoImpl_RsaKey* privateKey, cryptoImpl_RsaKey** out);
    uint32_t releasePrivateKey(cryptoImpl_RsaKey* key);
    uint32_t releasePublicKey(cryptoImpl_RsaKey* key);

    // Key import and export.
    uint32_t loadPrivateKeyBer(const uint8_t* data, uint32_t length, uint32_t encoding, cryptoImpl_RsaKey** out);
    uint32_t loadPublicKeyBer(const uint8_t* data, uint32_t length, uint32_t encoding, cryptoImpl_RsaKey** out);
    uint32_t savePrivateKeyDer(uint8_t** output, uint32_t* outputLength, uint32_t encoding, cryptoImpl_RsaKey* key);
    uint32_t savePublicKeyDer(uint8_t** output, uint32_t* outputLength, uint32_t encoding, cryptoImpl_RsaKey* key);

    // Signatures and encryption.
    uint32_t sign(cryptoImpl_RsaKey* key, const uint8_t* message, uint32_t messageLength, uint8_t** signature,
                  uint32_t* signatureLength);
    uint32_t verify(cryptoImpl_RsaKey* key, const uint8_t* message, uint32_t messageLength, const uint8_t* signature,
                    uint32_t signatureLength);
    uint32_t encrypt(cryptoImpl_RsaKey* key, const uint8_t* plaintext, uint32_t plaintextLength, uint8_t** ciphertext,
                     uint32_t* ciphertextLength);
    uint32_t decrypt(cryptoImpl_RsaKey* key, const uint8_t* ciphertext, uint32_t ciphertextLength, uint8_t** plaintext,
                     uint32_t* plaintextLength);

    // Test seam: when set, this step fills a new private key in place of
    // Crypto++'s generation, to make exceptions happen inside generation.
    // Null in normal use.
    using KeyGenerationStep = void (*)(CryptoPP::InvertibleRSAFunction& key, CryptoPP::RandomNumberGenerator& rng,
                                       unsigned int bits);
    static KeyGenerationStep s_keyGenerationOverride;

    // The not-initialised rule: false (after logging "CryptoRsa::<method>
    // was called before the object was initialized.") when g_rsa is not
    // started; the method then answers 50005.
    bool checkInitialized(const char* method) const;

    // The exception mapping shared by every method that calls Crypto++:
    // runs work() and turns what it throws into a log line and a status.
    // selfTestFatal: Crypto++'s SelfTestFailure is logged at FATAL and
    // answered 50100 (key generation and derivation only).
    template <typename Work>
    static uint32_t mapExceptions(const char* name, bool selfTestFatal, Work&& work) noexcept;

private:
    // Every key the library makes or imports is validated at Crypto++'s
    // most thorough level.
    static constexpr unsigned int kValidationLevel = 3;

    // Key import and export, written once for both key classes
    // (InvertibleRSAFunction for private keys, RSAFunction for public ones).
    template <class KeyClass>
    uint32_t loadKeyBer(const uint8_t* data, uint32_t length, uint32_t encoding, cryptoImpl_RsaKey** out);
    template <class KeyClass>
    uint32_t saveKeyDer(uint8_t** output, uint32_t* outputLength, uint32_t encoding, cryptoImpl_RsaKey* key);
    // The encoding selector (0 raw, 1 hex, 2 Base64) as a Crypto++ object
    // holding the decoded input, or one that encodes what is put into it;
    // null for any other selector.
    static std::unique_ptr<CryptoPP::BufferedTransformation> decodeKeyInput(const uint8_t* data, uint32_t length,
                                                                            uint32_t encoding);
    static std::unique_ptr<CryptoPP::BufferedTransformation> encodeKeyOutput(uint32_t encoding);

    static uint32_t reportSelfTestFailure(const char* name, const CryptoPP::Exception& error);
    static uint32_t reportCryptoPPException(const char* name, const CryptoPP::Exception& error);
    static uint32_t reportBadAlloc(const char* name);
    static uint32_t reportUnknown(const char* name);

    std::atomic<bool> m_initialized;
    HmacDrbg_CryptoPP m_rng;
};

extern CryptoRsa g_rsa;

template <typename Work>
uint32_t CryptoRsa::mapExceptions(const char* name, bool selfTestFatal, Work&& work) noexcept {
    try {
        try {
            return work();
        } catch (const CryptoPP::SelfTestFailure& error) {
            if (selfTestFatal) return reportSelfTestFailure(name, error);
            throw;
        }
    } catch (const CryptoPP::Exception& error) {
        return reportCryptoPPException(name, error);
    } catch (const std::bad_alloc&) {
        return reportBadAlloc(name);
    } catch (...) {
        return reportUnknown(name);
    }
}
