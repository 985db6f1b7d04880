// The compiled vectors agree with OpenSSL (tools/selftest_vectors.py proves
// the same against Python; see the selftest_vectors test).
#include "selftest/kat_vectors.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstring>
#include <tuple>

#include "selftest/openssl_reference.h"
#include "support/hex.h"
#include "support/log_capture.h"

namespace {

TEST(KatVectors, HashesMacsAndPbkdf2AgreeWithOpenSsl) {
    for (const auto& [table, md, size] :
         {std::make_tuple(kSha256Kat, EVP_sha256(), 32u), std::make_tuple(kSha512Kat, EVP_sha512(), 64u)}) {
        for (size_t i = 0; i < 2; ++i) {
            uint8_t digest[64];
            unsigned int length = 0;
            ASSERT_EQ(
                EVP_Digest(table[i].message, static_cast<size_t>(table[i].messageLength), digest, &length, md, nullptr),
                1);
            ASSERT_EQ(length, size);
            EXPECT_EQ(toHex(digest, length), toHex(table[i].digest, size));
        }
    }
    for (const auto& [row, md, size] : {std::make_tuple(kHmacSha256Kat[0], EVP_sha256(), 32u),
                                        std::make_tuple(kHmacSha512Kat[0], EVP_sha512(), 64u)}) {
        uint8_t mac[64];
        unsigned int length = 0;
        ASSERT_NE(HMAC(md, row.key, static_cast<int>(row.keyLength), row.message, row.messageLength, mac, &length),
                  nullptr);
        ASSERT_EQ(length, size);
        EXPECT_EQ(toHex(mac, length), toHex(row.mac, size));
    }
    EXPECT_EQ(kHmacSha256Kat[0].keyLength, 40u);
    EXPECT_EQ(kHmacSha512Kat[0].keyLength, 100u);
    EXPECT_EQ(kHmacSha256Kat[0].messageLength, 128u);
    EXPECT_EQ(kHmacSha512Kat[0].messageLength, 128u);

    const Pbkdf2KatRow& row = kPbkdf2Kat[0];
    uint8_t derived[20];
    ASSERT_EQ(row.derivedKeyLength, sizeof derived);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(row.password), static_cast<int>(row.passwordLength),
                                row.salt, static_cast<int>(row.saltLength), static_cast<int>(row.iterations),
                                EVP_sha256(), sizeof derived, derived),
              1);
    EXPECT_EQ(toHex(derived, sizeof derived), toHex(row.derivedKey, sizeof derived));
}

TEST(KatVectors, AesAgreesWithOpenSsl) {
    const Bytes ctrKey = bytesOf(kAesCtrKat.key, 32);
    EXPECT_EQ(reference::aes256Ctr(ctrKey, bytesOf(kAesCtrKat.counter, 16), bytesOf(kAesCtrKat.plaintext, 16)),
              bytesOf(kAesCtrKat.ciphertext, 16));

    EXPECT_EQ(reference::aes256Ecb(bytesOf(kAesEcbKat.key, 32), bytesOf(kAesEcbKat.plaintext, 16)),
              bytesOf(kAesEcbKat.ciphertext, 16));

    Bytes ciphertext, tag;
    reference::aes256Gcm(bytesOf(kAesGcmKat.key, 32), bytesOf(kAesGcmKat.iv, kAesGcmKatIvLength),
                         bytesOf(kAesGcmKat.aad, kAesGcmKatAadLength), bytesOf(kAesGcmKat.plaintext, 16), ciphertext,
                         tag);
    EXPECT_EQ(ciphertext, bytesOf(kAesGcmKat.ciphertext, 16));
    EXPECT_EQ(Bytes(tag.begin(), tag.begin() + kAesGcmKatTagLength), bytesOf(kAesGcmKat.tag, kAesGcmKatTagLength));
}

TEST(KatVectors, RsaKeyAndSignatureAgreeWithOpenSsl) {
    const std::string keyHex = kRsaPssKat.privateKeyHex, signatureHex = kRsaPssKat.signatureHex;
    ASSERT_EQ(keyHex.size(), 3586u);
    ASSERT_EQ(signatureHex.size(), 768u);
    for (const std::string* text : {&keyHex, &signatureHex}) {
        for (char c : *text) ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(c));
    }
    EXPECT_EQ(std::string(kRsaPssKat.message, kRsaPssKat.messageLength), "Isn't it Kavel?");

    const Bytes der = fromHex(keyHex);
    EXPECT_EQ(reference::rsaBits(der), 3072);
    const Bytes message = bytesOf(std::string(kRsaPssKat.message, kRsaPssKat.messageLength));
    Bytes signature = fromHex(signatureHex);
    EXPECT_TRUE(reference::rsaPssVerify(der, message, signature));
    signature[100] ^= 0x01;
    EXPECT_FALSE(reference::rsaPssVerify(der, message, signature));
}

}  // namespace
