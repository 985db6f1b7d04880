// AES-256 through OpenSSL's libcrypto, the independent reference the AES
// tests compare against.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "support/bytes.h"

namespace openssl {

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

inline Context newContext() { return Context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// CTR (iv is the initial counter block) or ECB without padding.
inline Bytes transform(const EVP_CIPHER* cipher, bool encrypt, const Bytes& key, const uint8_t* iv,
                       const Bytes& input) {
    Context ctx = newContext();
    Bytes out(input.size() + 16);
    int n = 0, tail = 0;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1) return {};
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, input.data(), static_cast<int>(input.size())) != 1) return {};
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1) return {};
    out.resize(n + tail);
    return out;
}

inline Bytes aes256Ctr(const Bytes& key, const uint8_t* iv, const Bytes& input) {
    return transform(EVP_aes_256_ctr(), true, key, iv, input);
}
inline Bytes aes256Ecb(bool encrypt, const Bytes& key, const Bytes& input) {
    return transform(EVP_aes_256_ecb(), encrypt, key, nullptr, input);
}

// GCM with a 16-byte IV: ciphertext followed by the 16-byte tag.
inline Bytes gcmSeal(const Bytes& key, const uint8_t* iv, const Bytes& aad, const Bytes& plaintext) {
    Context ctx = newContext();
    Bytes out(plaintext.size() + 16);
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 16, nullptr);
    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv);
    if (!aad.empty()) EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size()));
    EVP_EncryptUpdate(ctx.get(), out.data(), &n, plaintext.data(), static_cast<int>(plaintext.size()));
    EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &tail);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size());
    return out;
}

// Opens ciphertext followed by tag; false when the tag does not verify.
inline bool gcmOpen(const Bytes& key, const uint8_t* iv, const Bytes& aad, const Bytes& sealed, Bytes& plaintext) {
    if (sealed.size() < 16) return false;
    const size_t length = sealed.size() - 16;
    Context ctx = newContext();
    plaintext.assign(length + 16, 0);
    int n = 0, tail = 0;
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 16, nullptr);
    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv);
    if (!aad.empty()) EVP_DecryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size()));
    EVP_DecryptUpdate(ctx.get(), plaintext.data(), &n, sealed.data(), static_cast<int>(length));
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<uint8_t*>(sealed.data() + length));
    const bool ok = EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + n, &tail) == 1;
    plaintext.resize(length);
    return ok;
}

// GCM's first counter block J0 for a 16-byte IV: the tag of an empty
// message is E(K, J0), so decrypting it gives J0.
inline Bytes gcmFirstCounterBlock(const Bytes& key, const uint8_t* iv) {
    const Bytes tag = gcmSeal(key, iv, {}, {});
    return aes256Ecb(false, key, tag);
}

}  // namespace openssl
