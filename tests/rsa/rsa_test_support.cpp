/*
 * Wraps OpenSSL for the RSA tests: it loads fixed PEM keys, encodes them as PKCS#8 and SPKI DER
 * and parses DER back, runs PSS and OAEP with fixed parameters, converts Base64, and owns the
 * buffers and key handles the library hands out. importOpenSslPair ties these together: it reads
 * the PEM key, encodes both DER forms and loads them into the library, so a test holds one key in
 * both implementations. OpenSSL setup failures throw std::runtime_error through require. Input
 * that OpenSSL refuses to parse or decrypt comes back as null or empty, so tests can check the
 * refusal.
 */
#include "rsa/rsa_test_support.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace {

// Deleters let unique_ptr free the contexts on every exit, including when require throws.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

// With a null output pointer the i2d encoder allocates the DER itself. The bytes are copied out
// and the OpenSSL allocation is freed.
template <typename Encoder, typename Object>
Bytes derOf(Encoder encode, Object* object) {
    unsigned char* der = nullptr;
    const int length = encode(object, &der);
    require(length > 0, "DER encoding");
    Bytes out(der, der + length);
    OPENSSL_free(der);
    return out;
}

// The && chain stops at the first setting that fails, and the caller folds the result into its
// require.
bool setPss(EVP_PKEY_CTX* ctx) {
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) > 0 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, 32) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0;
}

bool setOaep(EVP_PKEY_CTX* ctx) {
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
           EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) > 0;
}

}  // namespace

EvpKey openSslKey(int bits) {
    const char* pem = openSslKeyPem(bits);
    require(pem != nullptr, "no such test key");
    // A length of -1 makes the memory BIO take the PEM's length from its terminating NUL.
    BIO* bio = BIO_new_mem_buf(pem, -1);
    EvpKey key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    require(key != nullptr, "PEM read");
    return key;
}

Bytes openSslPkcs8Der(EVP_PKEY* key) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    require(info != nullptr, "EVP_PKEY2PKCS8");
    Bytes der = derOf(i2d_PKCS8_PRIV_KEY_INFO, info);
    PKCS8_PRIV_KEY_INFO_free(info);
    return der;
}

Bytes openSslSpkiDer(EVP_PKEY* key) { return derOf(i2d_PUBKEY, key); }

EvpKey openSslFromPkcs8Der(const Bytes& der) {
    const unsigned char* p = der.data();
    // d2i advances p past the bytes it consumed.
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
    if (info == nullptr) return nullptr;
    EvpKey key(EVP_PKCS82PKEY(info));
    PKCS8_PRIV_KEY_INFO_free(info);
    // Bytes left after the structure count as a refusal; the parsed key is freed as the EvpKey
    // goes out of scope.
    if (p != der.data() + der.size()) return nullptr;
    return key;
}

EvpKey openSslFromSpkiDer(const Bytes& der) {
    const unsigned char* p = der.data();
    EvpKey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    if (p != der.data() + der.size()) return nullptr;
    return key;
}

Bytes openSslPssSign(EVP_PKEY* key, const Bytes& message) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    require(EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key) == 1 && setPss(pctx), "PSS sign init");
    size_t length = 0;
    // The first call with a null buffer only reports the maximum length. The second call signs,
    // and the resize trims the result to the length actually written.
    require(EVP_DigestSign(ctx.get(), nullptr, &length, message.data(), message.size()) == 1, "PSS sign size");
    Bytes signature(length);
    require(EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) == 1, "PSS sign");
    signature.resize(length);
    return signature;
}

bool openSslPssVerify(EVP_PKEY* key, const Bytes& message, const Bytes& signature) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    require(EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key) == 1 && setPss(pctx), "PSS verify init");
    // Any result other than 1 reads as false, so an OpenSSL error cannot be told apart from a
    // mismatch.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

Bytes openSslOaepEncrypt(EVP_PKEY* key, const Bytes& plaintext) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    require(EVP_PKEY_encrypt_init(ctx.get()) == 1 && setOaep(ctx.get()), "OAEP encrypt init");
    size_t length = 0;
    require(EVP_PKEY_encrypt(ctx.get(), nullptr, &length, plaintext.data(), plaintext.size()) == 1, "OAEP size");
    Bytes out(length);
    require(EVP_PKEY_encrypt(ctx.get(), out.data(), &length, plaintext.data(), plaintext.size()) == 1, "OAEP encrypt");
    out.resize(length);
    return out;
}

Bytes openSslOaepDecrypt(EVP_PKEY* key, const Bytes& ciphertext) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    require(EVP_PKEY_decrypt_init(ctx.get()) == 1 && setOaep(ctx.get()), "OAEP decrypt init");
    size_t length = 0;
    require(EVP_PKEY_decrypt(ctx.get(), nullptr, &length, ciphertext.data(), ciphertext.size()) == 1, "OAEP size");
    Bytes out(length);
    // A refused ciphertext returns empty instead of throwing, so tests can expect the refusal.
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &length, ciphertext.data(), ciphertext.size()) != 1) return {};
    out.resize(length);
    return out;
}

std::string openSslBase64(const Bytes& bytes) {
    // Four characters per started 3-byte group plus one for the NUL EVP_EncodeBlock writes: 5
    // bytes give 4 * 2 + 1 = 9, trimmed to the returned 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(length);
    return out;
}

Bytes openSslFromBase64(const std::string& text) {
    std::string flat;
    for (char c : text)
        if (c != '\n') flat += c;
    // EVP_DecodeBlock counts '=' positions as zero bytes, so the trailing '=' are subtracted: a
    // final group with two '=' reports 3 bytes, and 3 - 2 leaves 1.
    Bytes out(3 * flat.size() / 4 + 3);
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(flat.data()), static_cast<int>(flat.size()));
    require(length >= 0, "Base64 decoding");
    size_t padding = 0;
    for (size_t i = flat.size(); i > 0 && flat[i - 1] == '='; --i) ++padding;
    out.resize(static_cast<size_t>(length) - padding);
    return out;
}

// Clearing after the free makes a second reset, or the destructor after an explicit reset, do
// nothing.
void LibraryBuffer::reset() {
    if (data != nullptr) cryptoImpl_free(data);
    data = nullptr;
    length = 0;
}

// The self-check keeps a self-move from releasing the handle's own key; the current key is
// released before the other is taken.
KeyHandle& KeyHandle::operator=(KeyHandle&& other) noexcept {
    if (this != &other) {
        reset();
        m_key = other.m_key;
        other.m_key = nullptr;
    }
    return *this;
}

void KeyHandle::reset() {
    // Public-key handles (ImportedPair::publicKey) are released through this same call.
    if (m_key != nullptr) cryptoImpl_rsa_releasePrivateKey(m_key);
    m_key = nullptr;
}

ImportedPair importOpenSslPair(int bits) {
    ImportedPair pair;
    pair.openssl = openSslKey(bits);
    const Bytes pkcs8 = openSslPkcs8Der(pair.openssl.get());
    const Bytes spki = openSslSpkiDer(pair.openssl.get());
    // out() lets the library write the new handle straight into the KeyHandle, which then owns it.
    require(cryptoImpl_rsa_loadPrivateKeyBer(pkcs8.data(), static_cast<uint32_t>(pkcs8.size()), 0,
                                             pair.privateKey.out()) == CRYPTOIMPL_SUCCESS,
            "library refused the private key");
    require(cryptoImpl_rsa_loadPublicKeyBer(spki.data(), static_cast<uint32_t>(spki.size()), 0, pair.publicKey.out()) ==
                CRYPTOIMPL_SUCCESS,
            "library refused the public key");
    return pair;
}
