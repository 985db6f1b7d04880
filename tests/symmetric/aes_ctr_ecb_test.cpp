// AES-256-CTR and AES-256-ECB in place, against OpenSSL in both directions.
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "openssl_aes.h"
#include "random/iv_builders.h"
#include "support/failing_allocation.h"
#include "support/hex.h"
#include "support/library_state_guard.h"
#include "support/log_capture.h"
#include "symmetric/secure_byte_buffer.h"
#include "tessarine.h"

namespace {

// The data followed by a guard region that no call may touch.
constexpr size_t kGuard = 32;
Bytes guarded(const Bytes& data) {
    Bytes out(data);
    out.insert(out.end(), kGuard, 0xEE);
    return out;
}
bool guardIntact(const Bytes& buffer) {
    return std::all_of(buffer.end() - kGuard, buffer.end(), [](uint8_t b) { return b == 0xEE; });
}
Bytes head(const Bytes& buffer) { return Bytes(buffer.begin(), buffer.end() - kGuard); }

const uint32_t kCtrLengths[] = {1, 15, 16, 17, 4101};

TEST(AesCtr, EncryptionMatchesOpenSslWithItsIvAsInitialCounter) {
    const Bytes key = randomBytes(32);
    for (uint32_t length : kCtrLengths) {
        SCOPED_TRACE(length);
        const Bytes plaintext = randomBytes(length);
        Bytes buffer = guarded(plaintext);
        uint8_t iv[16] = {0};
        ASSERT_EQ(cryptoImpl_encryptAesCtr(buffer.data(), length, key.data(), iv), 0u);
        EXPECT_TRUE(guardIntact(buffer));
        EXPECT_EQ(head(buffer), openssl::aes256Ctr(key, iv, plaintext));
    }
}

TEST(AesCtr, DecryptsOpenSslCiphertext) {
    const Bytes key = randomBytes(32);
    Bytes carryIv(16, 0xFF);  // the counter carries through all 16 bytes
    for (uint32_t length : kCtrLengths) {
        for (const Bytes& iv : {randomBytes(16), carryIv}) {
            SCOPED_TRACE(length);
            const Bytes plaintext = randomBytes(length);
            Bytes buffer = guarded(openssl::aes256Ctr(key, iv.data(), plaintext));
            ASSERT_EQ(cryptoImpl_decryptAesCtr(buffer.data(), length, key.data(), iv.data()), 0u);
            EXPECT_TRUE(guardIntact(buffer));
            EXPECT_EQ(head(buffer), plaintext);
        }
    }
}

TEST(AesCtr, EachEncryptionTakesAFreshIv) {
    const Bytes key = randomBytes(32), plaintext(64, 0x42);
    Bytes first = plaintext, second = plaintext;
    uint8_t iv1[16], iv2[16];
    ASSERT_EQ(cryptoImpl_encryptAesCtr(first.data(), 64, key.data(), iv1), 0u);
    ASSERT_EQ(cryptoImpl_encryptAesCtr(second.data(), 64, key.data(), iv2), 0u);
    EXPECT_NE(Bytes(iv1, iv1 + 16), Bytes(iv2, iv2 + 16));
    EXPECT_NE(first, second);
}

TEST(AesEcb, Fips197Aes256Example) {
    const Bytes key = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    Bytes block = fromHex("00112233445566778899aabbccddeeff");
    ASSERT_EQ(cryptoImpl_encryptAesEcb(block.data(), 16, key.data()), 0u);
    EXPECT_EQ(toHex(block), "8ea2b7ca516745bfeafc49904b496089");
    ASSERT_EQ(cryptoImpl_decryptAesEcb(block.data(), 16, key.data()), 0u);
    EXPECT_EQ(toHex(block), "00112233445566778899aabbccddeeff");
}

TEST(AesEcb, MatchesOpenSslBothWays) {
    const Bytes key = randomBytes(32);
    for (uint32_t length : {16u, 32u, 4096u}) {
        SCOPED_TRACE(length);
        const Bytes plaintext = randomBytes(length);
        Bytes buffer = guarded(plaintext);
        ASSERT_EQ(cryptoImpl_encryptAesEcb(buffer.data(), length, key.data()), 0u);
        EXPECT_EQ(head(buffer), openssl::aes256Ecb(true, key, plaintext));
        buffer = guarded(openssl::aes256Ecb(true, key, plaintext));
        ASSERT_EQ(cryptoImpl_decryptAesEcb(buffer.data(), length, key.data()), 0u);
        EXPECT_EQ(head(buffer), plaintext);
        EXPECT_TRUE(guardIntact(buffer));
    }
}

// The in-place exports with their arguments swapped for a case's.
struct InPlaceCall {
    std::string name;
    std::function<uint32_t(uint8_t* data, uint32_t length, const uint8_t* key, uint8_t* iv)> call;
    bool takesIv;
};

std::vector<InPlaceCall> inPlaceCalls() {
    return {
        {"encryptAesCtr",
         [](uint8_t* d, uint32_t n, const uint8_t* k, uint8_t* iv) { return cryptoImpl_encryptAesCtr(d, n, k, iv); },
         true},
        {"decryptAesCtr",
         [](uint8_t* d, uint32_t n, const uint8_t* k, uint8_t* iv) { return cryptoImpl_decryptAesCtr(d, n, k, iv); },
         true},
        {"encryptAesEcb",
         [](uint8_t* d, uint32_t n, const uint8_t* k, uint8_t*) { return cryptoImpl_encryptAesEcb(d, n, k); }, false},
        {"decryptAesEcb",
         [](uint8_t* d, uint32_t n, const uint8_t* k, uint8_t*) { return cryptoImpl_decryptAesEcb(d, n, k); }, false},
    };
}

TEST(AesInPlace, RefusedArgumentsLeaveDataAndIvUnchanged) {
    const Bytes key = randomBytes(32);
    const Bytes original = randomBytes(48);
    for (const InPlaceCall& entry : inPlaceCalls()) {
        SCOPED_TRACE(entry.name);
        Bytes data = original, iv(16, 0x77);
        LogCapture log;
        EXPECT_EQ(entry.call(nullptr, 16, key.data(), iv.data()), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(entry.call(data.data(), 16, nullptr, iv.data()), CRYPTOIMPL_ERROR_NULL_POINTER);
        if (entry.takesIv) {
            EXPECT_EQ(entry.call(data.data(), 16, key.data(), nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
        }
        // Null pointers come before the length.
        EXPECT_EQ(entry.call(data.data(), 0, nullptr, iv.data()), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(entry.call(data.data(), 0, key.data(), iv.data()), CRYPTOIMPL_ERROR_INVALID_INPUT);
        if (!entry.takesIv) {  // ECB takes whole blocks only
            for (uint32_t length : {15u, 17u, 33u})
                EXPECT_EQ(entry.call(data.data(), length, key.data(), iv.data()), CRYPTOIMPL_ERROR_INVALID_INPUT);
        }
        EXPECT_EQ(data, original);
        EXPECT_EQ(iv, Bytes(16, 0x77));
        EXPECT_EQ(log.count(), 0u);
    }
}

TEST(AesInPlace, FailedScratchAllocationAnswers50006AndBuildsNoIv) {
    const Bytes key = randomBytes(32), original = randomBytes(32);
    ScopedFailingAllocation noMemory;
    for (const InPlaceCall& entry : inPlaceCalls()) {
        SCOPED_TRACE(entry.name);
        Bytes data = original, iv(16, 0x77);
        const uint64_t counter = g_aesCtrIvCounter.load();
        EXPECT_EQ(entry.call(data.data(), 32, key.data(), iv.data()), CRYPTOIMPL_ERROR_ALLOCATION);
        EXPECT_EQ(data, original);
        EXPECT_EQ(iv, Bytes(16, 0x77));
        EXPECT_EQ(g_aesCtrIvCounter.load(), counter);
    }
}

}  // namespace
