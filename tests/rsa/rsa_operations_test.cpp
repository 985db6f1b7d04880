// PSS-SHA-256 signatures and OAEP-SHA-1 encryption against OpenSSL, their
// limits, and the checks in front of them.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <cstring>
#include <thread>
#include <vector>

#include "random/hmac_drbg_pool.h"
#include "rsa/crypto_rsa.h"
#include "rsa/rsa_test_support.h"
#include "support/failing_allocation.h"
#include "support/library_state_guard.h"
#include "support/log_capture.h"
#include "symmetric/secure_byte_buffer.h"

namespace {

struct Result {
    uint32_t status;
    Bytes bytes;
};

Result sign(cryptoImpl_RsaKey* key, const Bytes& message) {
    LibraryBuffer out;
    const uint32_t status =
        cryptoImpl_rsa_sign(key, message.data(), static_cast<uint32_t>(message.size()), &out.data, &out.length);
    return {status, out.bytes()};
}

uint32_t verify(cryptoImpl_RsaKey* key, const Bytes& message, const Bytes& signature) {
    return cryptoImpl_rsa_verify(key, message.data(), static_cast<uint32_t>(message.size()), signature.data(),
                                 static_cast<uint32_t>(signature.size()));
}

Result encrypt(cryptoImpl_RsaKey* key, const Bytes& plaintext) {
    LibraryBuffer out;
    const uint32_t status =
        cryptoImpl_rsa_encrypt(key, plaintext.data(), static_cast<uint32_t>(plaintext.size()), &out.data, &out.length);
    return {status, out.bytes()};
}

Result decrypt(cryptoImpl_RsaKey* key, const Bytes& ciphertext) {
    LibraryBuffer out;
    const uint32_t status = cryptoImpl_rsa_decrypt(key, ciphertext.data(), static_cast<uint32_t>(ciphertext.size()),
                                                   &out.data, &out.length);
    return {status, out.bytes()};
}

std::vector<std::string> messagesOf(const LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& record : log.records()) out.push_back(record.message);
    return out;
}

TEST(RsaSignatures, PssInteroperatesWithOpenSsl) {
    for (int bits : {1024, 2048, 3072, 4096}) {
        SCOPED_TRACE(bits);
        ImportedPair pair = importOpenSslPair(bits);
        for (const Bytes& message : {Bytes{0x61}, bytesOf("the quick brown fox"), randomBytes(5000)}) {
            const Result ours = sign(pair.privateKey.get(), message);
            ASSERT_EQ(ours.status, CRYPTOIMPL_SUCCESS);
            EXPECT_EQ(ours.bytes.size(), modulusBytes(bits));
            EXPECT_TRUE(openSslPssVerify(pair.openssl.get(), message, ours.bytes));
            const Bytes theirs = openSslPssSign(pair.openssl.get(), message);
            EXPECT_EQ(verify(pair.publicKey.get(), message, theirs), CRYPTOIMPL_SUCCESS);
        }
    }
}

TEST(RsaSignatures, EachSignatureIsFreshAndAPrivateHandleVerifies) {
    ImportedPair pair = importOpenSslPair(2048);
    const Bytes message = bytesOf("message");
    const Result first = sign(pair.privateKey.get(), message), second = sign(pair.privateKey.get(), message);
    ASSERT_EQ(first.status, 0u);
    ASSERT_EQ(second.status, 0u);
    EXPECT_NE(first.bytes, second.bytes);
    EXPECT_EQ(verify(pair.publicKey.get(), message, first.bytes), 0u);
    EXPECT_EQ(verify(pair.privateKey.get(), message, second.bytes), 0u);
}

// Every way a signature can fail answers 50008 and logs nothing, including
// signatures whose length is not the key's: the verifier would otherwise
// take the last k bytes of message and signature together as the
// signature.
TEST(RsaSignatures, SignaturesThatDoNotVerify) {
    ImportedPair pair = importOpenSslPair(2048);
    const Bytes message = bytesOf("pay 100 to Alice");
    const Bytes signature = openSslPssSign(pair.openssl.get(), message);
    ASSERT_EQ(signature.size(), 256u);
    auto flipped = [&](size_t byte, int bit) {
        Bytes s = signature;
        s[byte] ^= static_cast<uint8_t>(1 << bit);
        return s;
    };
    Bytes shifted = message;
    shifted.push_back(signature[0]);
    Bytes prefixed = signature, longer = signature;
    prefixed.insert(prefixed.begin(), message.back());
    longer.push_back(0);
    const struct {
        const char* name;
        Bytes message, signature;
    } cases[] = {
        {"first bit changed", message, flipped(0, 7)},
        {"middle bit changed", message, flipped(128, 3)},
        {"last bit changed", message, flipped(255, 0)},
        {"other message", bytesOf("pay 900 to Alice"), signature},
        {"signature one byte short", message, Bytes(signature.begin(), signature.end() - 1)},
        {"signature one byte long", message, longer},
        {"first signature byte moved to the message", shifted, Bytes(signature.begin() + 1, signature.end())},
        {"message's last byte moved to the signature", Bytes(message.begin(), message.end() - 1), prefixed},
    };
    LogCapture log;
    for (const auto& c : cases) {
        EXPECT_EQ(verify(pair.publicKey.get(), c.message, c.signature), CRYPTOIMPL_ERROR_SIGNATURE) << c.name;
    }
    EXPECT_EQ(verify(pair.publicKey.get(), message, signature), CRYPTOIMPL_SUCCESS);
    EXPECT_EQ(log.count(), 0u);
}

TEST(RsaEncryption, OaepInteroperatesWithOpenSsl) {
    for (int bits : {1024, 2048, 3072, 4096}) {
        SCOPED_TRACE(bits);
        ImportedPair pair = importOpenSslPair(bits);
        const uint32_t k = modulusBytes(bits);
        for (size_t length : {size_t(1), size_t(32), size_t(k - 42)}) {
            const Bytes plaintext = randomBytes(length);
            const Result ours = encrypt(pair.publicKey.get(), plaintext);
            ASSERT_EQ(ours.status, CRYPTOIMPL_SUCCESS);
            EXPECT_EQ(ours.bytes.size(), k);
            EXPECT_EQ(openSslOaepDecrypt(pair.openssl.get(), ours.bytes), plaintext);
            const Result back = decrypt(pair.privateKey.get(), openSslOaepEncrypt(pair.openssl.get(), plaintext));
            ASSERT_EQ(back.status, CRYPTOIMPL_SUCCESS);
            EXPECT_EQ(back.bytes, plaintext);
        }
    }
}

TEST(RsaEncryption, EachCiphertextIsFreshAndAPrivateHandleEncrypts) {
    ImportedPair pair = importOpenSslPair(2048);
    const Bytes plaintext = bytesOf("secret");
    const Result first = encrypt(pair.publicKey.get(), plaintext), second = encrypt(pair.privateKey.get(), plaintext);
    ASSERT_EQ(first.status, 0u);
    ASSERT_EQ(second.status, 0u);
    EXPECT_NE(first.bytes, second.bytes);
    for (const Result& c : {first, second}) {
        const Result back = decrypt(pair.privateKey.get(), c.bytes);
        ASSERT_EQ(back.status, 0u);
        EXPECT_EQ(back.bytes, plaintext);
    }
}

// Plaintexts up to k - 42 bytes, ciphertexts of exactly k bytes; refusals
// log nothing and leave the outputs alone.
TEST(RsaEncryption, LengthLimits) {
    for (int bits : {2048, 3072}) {
        SCOPED_TRACE(bits);
        ImportedPair pair = importOpenSslPair(bits);
        const uint32_t k = modulusBytes(bits);
        const Result longest = encrypt(pair.publicKey.get(), randomBytes(k - 42));
        ASSERT_EQ(longest.status, CRYPTOIMPL_SUCCESS);
        EXPECT_EQ(longest.bytes.size(), k);
        Bytes tampered = longest.bytes;
        tampered.back() ^= 0x01;
        const struct {
            const char* name;
            uint32_t (*fn)(cryptoImpl_RsaKey*, const uint8_t*, uint32_t, uint8_t**, uint32_t*);
            cryptoImpl_RsaKey* key;
            Bytes input;
            uint32_t status;
        } cases[] = {
            {"plaintext of k - 41", cryptoImpl_rsa_encrypt, pair.publicKey.get(), randomBytes(k - 41),
             CRYPTOIMPL_ERROR_INVALID_INPUT},
            {"ciphertext of k - 1", cryptoImpl_rsa_decrypt, pair.privateKey.get(),
             Bytes(longest.bytes.begin(), longest.bytes.end() - 1), CRYPTOIMPL_ERROR_INVALID_INPUT},
            {"ciphertext of k + 1", cryptoImpl_rsa_decrypt, pair.privateKey.get(),
             [&] {
                 Bytes c = longest.bytes;
                 c.push_back(0);
                 return c;
             }(),
             CRYPTOIMPL_ERROR_INVALID_INPUT},
            {"ciphertext with its last byte changed", cryptoImpl_rsa_decrypt, pair.privateKey.get(), tampered,
             CRYPTOIMPL_ERROR_GENERAL},
        };
        LogCapture log;
        for (const auto& c : cases) {
            uint8_t* out = reinterpret_cast<uint8_t*>(0x5678);
            uint32_t length = 77;
            EXPECT_EQ(c.fn(c.key, c.input.data(), static_cast<uint32_t>(c.input.size()), &out, &length), c.status)
                << c.name;
            EXPECT_EQ(out, reinterpret_cast<uint8_t*>(0x5678)) << c.name;
            EXPECT_EQ(length, 77u) << c.name;
        }
        EXPECT_EQ(log.count(), 0u);
    }
}

// Signing and decryption need the private key: a public handle makes
// Crypto++ throw, and the line names the missing parameter.
TEST(RsaOperations, PublicHandleCannotSignOrDecrypt) {
    ImportedPair pair = importOpenSslPair(2048);
    const Bytes ciphertext = openSslOaepEncrypt(pair.openssl.get(), bytesOf("x"));
    for (const char* method : {"sign", "decrypt"}) {
        LogCapture log;
        const Result r = std::string(method) == "sign" ? sign(pair.publicKey.get(), bytesOf("x"))
                                                       : decrypt(pair.publicKey.get(), ciphertext);
        EXPECT_EQ(r.status, CRYPTOIMPL_ERROR_GENERAL);
        const auto records = log.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].severity, 4);
        EXPECT_EQ(records[0].sourceFile, "TessarineRsa");
        const std::string prefix = std::string("CryptoRsa::") + method + " threw CryptoPP exception (";
        EXPECT_EQ(records[0].message.rfind(prefix, 0), 0u) << records[0].message;
        EXPECT_NE(records[0].message.find("Prime1"), std::string::npos) << records[0].message;
    }
}

TEST(RsaOperations, NullPointersBeforeLengths) {
    ImportedPair pair = importOpenSslPair(1024);
    cryptoImpl_RsaKey* key = pair.privateKey.get();
    const uint8_t data[1] = {1};
    uint8_t* out = nullptr;
    uint32_t length = 0;
    using OutFn = uint32_t (*)(cryptoImpl_RsaKey*, const uint8_t*, uint32_t, uint8_t**, uint32_t*);
    LogCapture log;
    for (OutFn fn : {OutFn(cryptoImpl_rsa_sign), OutFn(cryptoImpl_rsa_encrypt), OutFn(cryptoImpl_rsa_decrypt)}) {
        EXPECT_EQ(fn(nullptr, data, 0, &out, &length), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(key, nullptr, 0, &out, &length), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(key, data, 0, nullptr, &length), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(key, data, 0, &out, nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(key, data, 0, &out, &length), CRYPTOIMPL_ERROR_INVALID_INPUT);
    }
    EXPECT_EQ(cryptoImpl_rsa_verify(nullptr, data, 0, data, 0), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_rsa_verify(key, nullptr, 0, data, 0), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_rsa_verify(key, data, 0, nullptr, 0), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_rsa_verify(key, data, 0, data, 1), CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_EQ(cryptoImpl_rsa_verify(key, data, 1, data, 0), CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(log.count(), 0u);
}

// Every export of this family in the two states that refuse work, before
// any argument check.
TEST(RsaOperations, EveryExportAnswersTheLibraryState) {
    for (uint32_t state : {0u, 2u}) {
        ScopedLibraryState scoped(state);
        const uint32_t expected = state == 0 ? CRYPTOIMPL_ERROR_NOT_INITIALIZED : CRYPTOIMPL_ERROR_FATAL;
        LogCapture log;
        EXPECT_EQ(cryptoImpl_rsa_loadPrivateKeyBer(nullptr, 0, 0, nullptr), expected);
        EXPECT_EQ(cryptoImpl_rsa_loadPublicKeyBer(nullptr, 0, 0, nullptr), expected);
        EXPECT_EQ(cryptoImpl_rsa_savePrivateKeyDer(nullptr, nullptr, 0, nullptr), expected);
        EXPECT_EQ(cryptoImpl_rsa_savePublicKeyDer(nullptr, nullptr, 0, nullptr), expected);
        EXPECT_EQ(cryptoImpl_rsa_sign(nullptr, nullptr, 0, nullptr, nullptr), expected);
        EXPECT_EQ(cryptoImpl_rsa_verify(nullptr, nullptr, 0, nullptr, 0), expected);
        EXPECT_EQ(cryptoImpl_rsa_encrypt(nullptr, nullptr, 0, nullptr, nullptr), expected);
        EXPECT_EQ(cryptoImpl_rsa_decrypt(nullptr, nullptr, 0, nullptr, nullptr), expected);
        EXPECT_EQ(log.count(), 0u);
    }
}

// Behind the exports, each method refuses to work while g_rsa is stopped;
// key handles outlive the stop and work again after a new start.
TEST(RsaOperations, HandlesSurviveShutdownAndMethodsRefuseWhileStopped) {
    ImportedPair pair = importOpenSslPair(1024);
    const Bytes spki = openSslSpkiDer(pair.openssl.get());
    const Bytes message = bytesOf("across a restart");
    const Result before = sign(pair.privateKey.get(), message);
    ASSERT_EQ(before.status, 0u);
    ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    {
        LogCapture log;
        EXPECT_EQ(verify(pair.publicKey.get(), message, before.bytes), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(log.count(), 0u);
        cryptoImpl_RsaKey* key = nullptr;
        uint8_t* out = nullptr;
        uint32_t length = 0;
        const uint8_t* m = message.data();
        const uint32_t n = static_cast<uint32_t>(message.size());
        cryptoImpl_RsaKey* k = pair.privateKey.get();
        EXPECT_EQ(g_rsa.loadPrivateKeyBer(spki.data(), 1, 0, &key), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(g_rsa.loadPublicKeyBer(spki.data(), 1, 0, &key), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(g_rsa.savePrivateKeyDer(&out, &length, 0, k), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(g_rsa.savePublicKeyDer(&out, &length, 0, k), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(g_rsa.sign(k, m, n, &out, &length), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(g_rsa.verify(k, m, n, before.bytes.data(), 128), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(g_rsa.encrypt(k, m, n, &out, &length), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(g_rsa.decrypt(k, m, n, &out, &length), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0u);
        std::vector<std::string> expected;
        for (const char* method : {"loadPrivateKeyBer", "loadPublicKeyBer", "savePrivateKeyDer", "savePublicKeyDer",
                                   "sign", "verify", "encrypt", "decrypt"}) {
            expected.push_back(std::string("CryptoRsa::") + method + " was called before the object was initialized.");
        }
        EXPECT_EQ(messagesOf(log), expected);
    }
    ASSERT_EQ(cryptoImpl_initialize(), 0u);
    EXPECT_EQ(verify(pair.publicKey.get(), message, before.bytes), CRYPTOIMPL_SUCCESS);
    const Result after = sign(pair.privateKey.get(), message);
    ASSERT_EQ(after.status, CRYPTOIMPL_SUCCESS);
    EXPECT_TRUE(openSslPssVerify(pair.openssl.get(), message, after.bytes));
}

// A failing random source reaches the methods as the adapter's Crypto++
// exception.
TEST(RsaOperations, RandomSourceFailureIsACryptoPPException) {
    ImportedPair pair = importOpenSslPair(1024);
    const Bytes message = bytesOf("m");
    const Bytes ciphertext = openSslOaepEncrypt(pair.openssl.get(), message);
    const Bytes pkcs8 = openSslPkcs8Der(pair.openssl.get());
    g_rsa.rng().shutdown();
    LogCapture log;
    KeyHandle key;
    const uint32_t statuses[] = {
        sign(pair.privateKey.get(), message).status,
        encrypt(pair.publicKey.get(), message).status,
        decrypt(pair.privateKey.get(), ciphertext).status,
        cryptoImpl_rsa_loadPrivateKeyBer(pkcs8.data(), static_cast<uint32_t>(pkcs8.size()), 0, key.out()),
    };
    const uint32_t verified = verify(pair.publicKey.get(), message, openSslPssSign(pair.openssl.get(), message));
    g_rsa.rng().initialize(&g_drbgPool);
    for (uint32_t status : statuses) EXPECT_EQ(status, CRYPTOIMPL_ERROR_GENERAL);
    EXPECT_EQ(verified, CRYPTOIMPL_SUCCESS);  // verification draws nothing
    EXPECT_EQ(key.get(), nullptr);
    std::vector<std::string> expected;
    for (const char* name : {"sign", "encrypt", "decrypt", "loadKeyBer"}) {
        expected.push_back(std::string("CryptoRsa::") + name + " threw CryptoPP exception (Not initialized).");
    }
    EXPECT_EQ(messagesOf(log), expected);
}

TEST(RsaOperations, ResultBuffersThatCannotBeAllocated) {
    ImportedPair pair = importOpenSslPair(2048);
    const Bytes message = bytesOf("m");
    const Bytes ciphertext = openSslOaepEncrypt(pair.openssl.get(), message);
    LogCapture log;
    uint8_t* outs[3] = {reinterpret_cast<uint8_t*>(1), reinterpret_cast<uint8_t*>(1), reinterpret_cast<uint8_t*>(1)};
    uint32_t lengths[3] = {7, 7, 7};
    uint32_t statuses[3];
    {
        ScopedFailingAllocation noMemory;
        statuses[0] = cryptoImpl_rsa_sign(pair.privateKey.get(), message.data(), 1, &outs[0], &lengths[0]);
        statuses[1] = cryptoImpl_rsa_encrypt(pair.publicKey.get(), message.data(), 1, &outs[1], &lengths[1]);
        statuses[2] = cryptoImpl_rsa_decrypt(pair.privateKey.get(), ciphertext.data(), 256, &outs[2], &lengths[2]);
    }
    for (uint32_t status : statuses) EXPECT_EQ(status, CRYPTOIMPL_ERROR_ALLOCATION);
    // Signing reports the length it could not allocate; the others leave
    // their outputs alone.
    EXPECT_EQ(outs[0], nullptr);
    EXPECT_EQ(lengths[0], 256u);
    EXPECT_EQ(outs[1], reinterpret_cast<uint8_t*>(1));
    EXPECT_EQ(lengths[1], 7u);
    EXPECT_EQ(outs[2], reinterpret_cast<uint8_t*>(1));
    EXPECT_EQ(lengths[2], 7u);
    EXPECT_EQ(log.count(), 0u);
}

TEST(RsaOperations, ThreadsShareOneKey) {
    ImportedPair pair = importOpenSslPair(2048);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const Bytes message = bytesOf("thread " + std::to_string(t));
            for (int i = 0; i < 3; ++i) {
                const Result s = sign(pair.privateKey.get(), message);
                const Result c = encrypt(pair.publicKey.get(), message);
                const Result p = decrypt(pair.privateKey.get(), c.bytes);
                if (s.status != 0 || verify(pair.publicKey.get(), message, s.bytes) != 0 || p.bytes != message)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace

namespace {

// Keys the library generates (public exponent 17) leave it in a form
// OpenSSL reads, and work with OpenSSL in both directions.
TEST(RsaOperations, GeneratedKeysInteroperateWithOpenSsl) {
    for (int bits : {2048, 3072}) {
        SCOPED_TRACE(bits);
        KeyHandle privateKey, publicKey;
        ASSERT_EQ(cryptoImpl_rsa_generatePrivateKey(privateKey.out(), static_cast<uint32_t>(bits)), 0u);
        ASSERT_EQ(cryptoImpl_rsa_generatePublicKey(privateKey.get(), publicKey.out()), 0u);
        LibraryBuffer pkcs8, spki, spkiOfPrivate;
        ASSERT_EQ(cryptoImpl_rsa_savePrivateKeyDer(&pkcs8.data, &pkcs8.length, 0, privateKey.get()), 0u);
        ASSERT_EQ(cryptoImpl_rsa_savePublicKeyDer(&spki.data, &spki.length, 0, publicKey.get()), 0u);
        ASSERT_EQ(cryptoImpl_rsa_savePublicKeyDer(&spkiOfPrivate.data, &spkiOfPrivate.length, 0, privateKey.get()), 0u);
        EXPECT_EQ(spkiOfPrivate.bytes(), spki.bytes());
        EvpKey openssl = openSslFromPkcs8Der(pkcs8.bytes()), opensslPublic = openSslFromSpkiDer(spki.bytes());
        ASSERT_TRUE(openssl && opensslPublic);
        EXPECT_EQ(EVP_PKEY_eq(openssl.get(), opensslPublic.get()), 1);
        EXPECT_EQ(EVP_PKEY_get_bits(openssl.get()), bits);
        BIGNUM* e = nullptr;
        ASSERT_EQ(EVP_PKEY_get_bn_param(openssl.get(), "e", &e), 1);
        EXPECT_EQ(BN_get_word(e), 17u);
        BN_free(e);

        const Bytes message = bytesOf("generated");
        const Result signature = sign(privateKey.get(), message);
        ASSERT_EQ(signature.status, 0u);
        EXPECT_TRUE(openSslPssVerify(opensslPublic.get(), message, signature.bytes));
        EXPECT_EQ(verify(publicKey.get(), message, openSslPssSign(openssl.get(), message)), 0u);
        const Result ciphertext = encrypt(publicKey.get(), message);
        ASSERT_EQ(ciphertext.status, 0u);
        EXPECT_EQ(openSslOaepDecrypt(openssl.get(), ciphertext.bytes), message);
        EXPECT_EQ(decrypt(privateKey.get(), openSslOaepEncrypt(opensslPublic.get(), message)).bytes, message);
    }
}

}  // namespace
