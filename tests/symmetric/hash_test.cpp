// Digests, MACs and PBKDF2 against published vectors (FIPS 180-4 examples,
// RFC 4231, RFC 7914) and against OpenSSL for lengths the vectors miss.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/hex.h"
#include "support/log_capture.h"
#include "tessarine.h"

namespace {

TEST(Sha, Fips180Examples) {
    const struct {
        std::string message, sha256, sha512;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd474"
         "17a81a538327af927da3e"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442364"
         "3ce80e2a9ac94fa54ca49f"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", ""},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnop"
         "qrstu",
         "",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6d"
         "d26545e96e55b874be909"},
    };
    for (const auto& c : cases) {
        const uint8_t empty = 0;
        const uint8_t* data = c.message.empty() ? &empty : reinterpret_cast<const uint8_t*>(c.message.data());
        // A canary past the digest proves nothing beyond it is written.
        uint8_t out[65];
        if (!c.sha256.empty()) {
            std::memset(out, 0xA5, sizeof out);
            ASSERT_EQ(cryptoImpl_sha256(data, static_cast<uint32_t>(c.message.size()), out), 0u);
            EXPECT_EQ(toHex(out, 32), c.sha256) << c.message;
            EXPECT_EQ(out[32], 0xA5);
        }
        if (!c.sha512.empty()) {
            std::memset(out, 0xA5, sizeof out);
            ASSERT_EQ(cryptoImpl_sha512(data, static_cast<uint32_t>(c.message.size()), out), 0u);
            EXPECT_EQ(toHex(out, 64), c.sha512) << c.message;
            EXPECT_EQ(out[64], 0xA5);
        }
    }
}

TEST(Sha, NullPointersAreRefusedAndNothingIsWritten) {
    uint8_t out[64];
    std::memset(out, 0x11, sizeof out);
    const uint8_t data[1] = {0};
    LogCapture log;
    EXPECT_EQ(cryptoImpl_sha256(nullptr, 0, out), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_sha256(data, 1, nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_sha512(nullptr, 0, out), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_sha512(data, 1, nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(log.count(), 0u);
}

TEST(Hmac, Rfc4231) {
    const struct {
        std::vector<uint8_t> key, data;
        std::string sha256, sha512;
    } cases[] = {
        {std::vector<uint8_t>(20, 0x0b), bytesOf("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb6"
         "1f1702e696c203a126854"},
        {bytesOf("Jefe"), bytesOf("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4"
         "a6b4b636e070a38bce737"},
        {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee"
         "8942674278859e13292fb"},
        {fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120"
         "c4f2de2adebeb10a298dd"},
        // Keys longer than the block size are hashed first.
        {std::vector<uint8_t>(131, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63"
         "f0aec8b915a985d786598"},
        {std::vector<uint8_t>(131, 0xaa),
         bytesOf("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
                 "to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de"
         "0446065c97440fa8c6a58"},
    };
    for (const auto& c : cases) {
        uint8_t out[65];
        std::memset(out, 0xA5, sizeof out);
        ASSERT_EQ(cryptoImpl_hmacSha256(c.data.data(), static_cast<uint32_t>(c.data.size()), c.key.data(),
                                        static_cast<uint32_t>(c.key.size()), out),
                  0u);
        EXPECT_EQ(toHex(out, 32), c.sha256);
        EXPECT_EQ(out[32], 0xA5);
        std::memset(out, 0xA5, sizeof out);
        ASSERT_EQ(cryptoImpl_hmacSha512(c.data.data(), static_cast<uint32_t>(c.data.size()), c.key.data(),
                                        static_cast<uint32_t>(c.key.size()), out),
                  0u);
        EXPECT_EQ(toHex(out, 64), c.sha512);
        EXPECT_EQ(out[64], 0xA5);
    }
}

TEST(Hmac, EmptyMessageMatchesOpenSsl) {
    const uint8_t key[3] = {1, 2, 3};
    const uint8_t data[1] = {0};
    uint8_t ours[64], theirs[64];
    unsigned int theirLength = 0;
    ASSERT_EQ(cryptoImpl_hmacSha256(data, 0, key, 3, ours), 0u);
    HMAC(EVP_sha256(), key, 3, data, 0, theirs, &theirLength);
    EXPECT_EQ(toHex(ours, 32), toHex(theirs, theirLength));
    ASSERT_EQ(cryptoImpl_hmacSha512(data, 0, key, 3, ours), 0u);
    HMAC(EVP_sha512(), key, 3, data, 0, theirs, &theirLength);
    EXPECT_EQ(toHex(ours, 64), toHex(theirs, theirLength));
}

TEST(Hmac, ArgumentChecksInOrder) {
    const uint8_t data[1] = {0}, key[1] = {1};
    uint8_t out[64];
    std::memset(out, 0x11, sizeof out);
    using Fn = uint32_t (*)(const uint8_t*, uint32_t, const uint8_t*, uint32_t, uint8_t*);
    for (Fn fn : {Fn(cryptoImpl_hmacSha256), Fn(cryptoImpl_hmacSha512)}) {
        EXPECT_EQ(fn(nullptr, 1, key, 1, out), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(data, 1, nullptr, 1, out), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(data, 1, key, 1, nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(data, 1, nullptr, 0, out), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(data, 1, key, 0, out), CRYPTOIMPL_ERROR_INVALID_INPUT);
    }
    EXPECT_EQ(out[0], 0x11);
}

TEST(Pbkdf2, Rfc7914) {
    const struct {
        std::string password, salt;
        uint32_t iterations;
        std::string expected;
    } cases[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e"
         "30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba"
         "1d078478f62b397f33c8d"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(65, 0xA5);
        ASSERT_EQ(
            cryptoImpl_pbkdf2(reinterpret_cast<const uint8_t*>(c.password.data()),
                              static_cast<int32_t>(c.password.size()), reinterpret_cast<const uint8_t*>(c.salt.data()),
                              static_cast<int32_t>(c.salt.size()), out.data(), 64, c.iterations),
            0u);
        EXPECT_EQ(toHex(out.data(), 64), c.expected);
        EXPECT_EQ(out[64], 0xA5);
    }
}

TEST(Pbkdf2, ShortOutputsAndOddLengthsMatchOpenSsl) {
    const uint8_t password[] = "pass\0word";
    const uint8_t salt[] = "sa\0lt";
    for (int32_t length : {1, 20, 31, 33, 100}) {
        for (uint32_t iterations : {1u, 2u, 1000u}) {
            std::vector<uint8_t> ours(length + 1, 0xA5), theirs(length);
            ASSERT_EQ(cryptoImpl_pbkdf2(password, 9, salt, 5, ours.data(), length, iterations), 0u);
            ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password), 9, salt, 5,
                                        static_cast<int>(iterations), EVP_sha256(), length, theirs.data()),
                      1);
            EXPECT_EQ(toHex(ours.data(), length), toHex(theirs)) << length << "/" << iterations;
            EXPECT_EQ(ours[length], 0xA5);
        }
    }
}

TEST(Pbkdf2, ZeroIterationsRunsOne) {
    uint8_t zero[32], one[32];
    const uint8_t password[] = "pw", salt[] = "s";
    ASSERT_EQ(cryptoImpl_pbkdf2(password, 2, salt, 1, zero, 32, 0), 0u);
    ASSERT_EQ(cryptoImpl_pbkdf2(password, 2, salt, 1, one, 32, 1), 0u);
    EXPECT_EQ(toHex(zero, 32), toHex(one, 32));
}

TEST(Pbkdf2, EmptyPasswordAndSaltMatchOpenSsl) {
    const uint8_t nothing[1] = {0};
    uint8_t ours[32], theirs[32];
    ASSERT_EQ(cryptoImpl_pbkdf2(nothing, 0, nothing, 0, ours, 32, 3), 0u);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("", 0, nothing, 0, 3, EVP_sha256(), 32, theirs), 1);
    EXPECT_EQ(toHex(ours, 32), toHex(theirs, 32));
}

// Mended: bad pointers and lengths are refused before Crypto++ sees them.
TEST(Pbkdf2, ArgumentChecks) {
    const uint8_t p[1] = {1};
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(cryptoImpl_pbkdf2(nullptr, 1, p, 1, out, 4, 1), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_pbkdf2(p, 1, nullptr, 1, out, 4, 1), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_pbkdf2(p, 1, p, 1, nullptr, 4, 1), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_pbkdf2(nullptr, -1, p, 1, out, 0, 1), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_pbkdf2(p, -1, p, 1, out, 4, 1), CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_EQ(cryptoImpl_pbkdf2(p, 1, p, -1, out, 4, 1), CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_EQ(cryptoImpl_pbkdf2(p, 1, p, 1, out, 0, 1), CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_EQ(cryptoImpl_pbkdf2(p, 1, p, 1, out, -4, 1), CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_EQ(toHex(out, 4), "09090909");
}

}  // namespace
