// Shared pieces of the RSA tests: OpenSSL-made keys, OpenSSL as the
// independent implementation, and owners for what the library hands out.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "tessarine.h"

// PKCS#8 PEM of an OpenSSL-made key of 1024, 2048, 3072 or 4096 bits.
const char* openSslKeyPem(int bits);

struct EvpPkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

// The OpenSSL key for the PEM of openSslKeyPem(bits).
EvpKey openSslKey(int bits);
// OpenSSL's DER encodings of a key: PKCS#8 PrivateKeyInfo and X.509
// SubjectPublicKeyInfo.
Bytes openSslPkcs8Der(EVP_PKEY* key);
Bytes openSslSpkiDer(EVP_PKEY* key);
// OpenSSL's reading of DER; null when OpenSSL refuses it.
EvpKey openSslFromPkcs8Der(const Bytes& der);
EvpKey openSslFromSpkiDer(const Bytes& der);

// PSS (SHA-256, MGF1-SHA-256, 32-byte salt) and OAEP (SHA-1, MGF1-SHA-1)
// through OpenSSL.
Bytes openSslPssSign(EVP_PKEY* key, const Bytes& message);
bool openSslPssVerify(EVP_PKEY* key, const Bytes& message, const Bytes& signature);
Bytes openSslOaepEncrypt(EVP_PKEY* key, const Bytes& plaintext);
// Empty when OpenSSL refuses the ciphertext.
Bytes openSslOaepDecrypt(EVP_PKEY* key, const Bytes& ciphertext);

// Base64 through OpenSSL: one line, no breaks; decoding ignores line feeds.
std::string openSslBase64(const Bytes& bytes);
Bytes openSslFromBase64(const std::string& text);

// A buffer the library handed out, released through cryptoImpl_free.
struct LibraryBuffer {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    LibraryBuffer() = default;
    LibraryBuffer(const LibraryBuffer&) = delete;
    LibraryBuffer& operator=(const LibraryBuffer&) = delete;
    ~LibraryBuffer() { reset(); }
    void reset();
    Bytes bytes() const { return Bytes(data, data + length); }
    std::string text() const { return std::string(reinterpret_cast<const char*>(data), length); }
};

// A key handle, released through cryptoImpl_rsa_releasePrivateKey.
class KeyHandle {
public:
    KeyHandle() = default;
    explicit KeyHandle(cryptoImpl_RsaKey* key) : m_key(key) {}
    KeyHandle(KeyHandle&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    KeyHandle& operator=(KeyHandle&& other) noexcept;
    ~KeyHandle() { reset(); }
    void reset();
    cryptoImpl_RsaKey* get() const { return m_key; }
    cryptoImpl_RsaKey** out() { return &m_key; }

private:
    cryptoImpl_RsaKey* m_key = nullptr;
};

// Handles of an OpenSSL-made key pair, imported as raw DER.
struct ImportedPair {
    EvpKey openssl;
    KeyHandle privateKey;
    KeyHandle publicKey;
};
ImportedPair importOpenSslPair(int bits);

// Modulus length in bytes.
inline uint32_t modulusBytes(int bits) { return static_cast<uint32_t>(bits / 8); }
