#include "selftest/openssl_reference.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace reference {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

void check(int ok) {
    if (ok != 1) throw std::runtime_error("OpenSSL call failed");
}

Bytes encrypt(const EVP_CIPHER* cipher, const Bytes& key, const uint8_t* iv, const Bytes& data) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    check(EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv));
    check(EVP_CIPHER_CTX_set_padding(ctx.get(), 0));
    Bytes out(data.size() + 16);
    int length = 0, last = 0;
    check(EVP_EncryptUpdate(ctx.get(), out.data(), &length, data.data(), static_cast<int>(data.size())));
    check(EVP_EncryptFinal_ex(ctx.get(), out.data() + length, &last));
    out.resize(static_cast<size_t>(length + last));
    return out;
}

Pkey loadKey(const Bytes& der) {
    const unsigned char* p = der.data();
    return Pkey(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())), EVP_PKEY_free);
}

}  // namespace

Bytes aes256Ecb(const Bytes& key, const Bytes& block) { return encrypt(EVP_aes_256_ecb(), key, nullptr, block); }

Bytes aes256Ctr(const Bytes& key, const Bytes& counter, const Bytes& data) {
    return encrypt(EVP_aes_256_ctr(), key, counter.data(), data);
}

void aes256Gcm(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& plaintext, Bytes& ciphertext,
               Bytes& tag) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr));
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr));
    check(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.data()));
    int length = 0;
    if (!aad.empty()) check(EVP_EncryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())));
    ciphertext.assign(plaintext.size(), 0);
    check(
        EVP_EncryptUpdate(ctx.get(), ciphertext.data(), &length, plaintext.data(), static_cast<int>(plaintext.size())));
    check(EVP_EncryptFinal_ex(ctx.get(), ciphertext.data() + length, &length));
    tag.assign(16, 0);
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()));
}

bool rsaPssVerify(const Bytes& privateKeyDer, const Bytes& message, const Bytes& signature) {
    Pkey key = loadKey(privateKeyDer);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* pctx = nullptr;
    check(EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key.get()));
    check(EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING));
    check(EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()));
    check(EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32));
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

int rsaBits(const Bytes& privateKeyDer) {
    Pkey key = loadKey(privateKeyDer);
    return key && EVP_PKEY_base_id(key.get()) == EVP_PKEY_RSA ? EVP_PKEY_get_bits(key.get()) : 0;
}

}  // namespace reference
