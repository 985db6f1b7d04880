// The AES initialisation vectors: layout of the CTR vector, its counter
// across threads, and untouched outputs on a failed draw.
#include "random/iv_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

#include "core/library_state.h"
#include "random/hmac_drbg_pool.h"
#include "random/random_test_support.h"
#include "support/bytes.h"
#include "support/library_state_guard.h"
#include "support/log_capture.h"
#include "tessarine.h"

namespace {

TEST(AesCtrIv, LayoutIsTimeRandomAndAdvancedCounter) {
    uint8_t first[16], second[16];
    uint64_t before = g_aesCtrIvCounter.load();
    uint32_t start = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_EQ(makeAesCtrIv(first), 0u);
    ASSERT_EQ(makeAesCtrIv(second), 0u);
    uint32_t end = static_cast<uint32_t>(std::time(nullptr));

    for (const uint8_t* iv : {first, second}) {
        uint32_t seconds = static_cast<uint32_t>(readLittleEndian(iv, 4));
        // std::time may read a coarser clock than the library's, which can
        // trail it by a tick across a second's edge.
        EXPECT_GE(seconds, start);
        EXPECT_LE(seconds, end + 1);
    }
    EXPECT_EQ(readLittleEndian(first + 8, 8), before + 1);
    EXPECT_EQ(readLittleEndian(second + 8, 8), before + 2);
    EXPECT_EQ(g_aesCtrIvCounter.load(), before + 2);
    // The random field differs between vectors (a 2^-32 chance of a false alarm).
    EXPECT_NE(std::memcmp(first + 4, second + 4, 4), 0);
}

TEST(AesCtrIv, CounterWrapsModulo2To64) {
    uint64_t saved = g_aesCtrIvCounter.load();
    g_aesCtrIvCounter.store(~uint64_t{0});
    uint8_t iv[16];
    ASSERT_EQ(makeAesCtrIv(iv), 0u);
    EXPECT_EQ(readLittleEndian(iv + 8, 8), 0u);
    g_aesCtrIvCounter.store(saved);
}

TEST(AesCtrIv, ConcurrentVectorsCarryDistinctCounters) {
    constexpr int kThreads = 8, kPerThread = 200;
    std::vector<std::vector<uint64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            uint8_t iv[16];
            for (int i = 0; i < kPerThread; ++i) {
                if (makeAesCtrIv(iv) == 0) seen[t].push_back(readLittleEndian(iv + 8, 8));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<uint64_t> counters;
    for (const auto& list : seen) counters.insert(list.begin(), list.end());
    EXPECT_EQ(counters.size(), size_t{kThreads * kPerThread});
}

TEST(AesIv, NullCtrIvIsRefused) { EXPECT_EQ(makeAesCtrIv(nullptr), CRYPTOIMPL_ERROR_NULL_POINTER); }

TEST(AesIv, GcmIvIsSixteenFreshBytes) {
    uint8_t a[17], b[17];
    std::memset(a, 0, sizeof a);
    std::memset(b, 0, sizeof b);
    ASSERT_EQ(makeAesGcmIv(a), 0u);
    ASSERT_EQ(makeAesGcmIv(b), 0u);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    EXPECT_EQ(a[16], 0);
}

// With the pool stopped, neither builder writes and the counter stays put.
TEST(AesIv, FailedDrawLeavesVectorAndCounterUntouched) {
    ScopedLibraryRestart restartIfAnAssertionStopsEarly;
    ScopedLibraryState ready(kStateReady);
    ASSERT_EQ(g_drbgPool.shutdown(), 0u);
    LogCapture log;
    uint8_t iv[16];
    std::memset(iv, 0x5C, sizeof iv);
    uint64_t before = g_aesCtrIvCounter.load();
    EXPECT_EQ(makeAesCtrIv(iv), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(makeAesGcmIv(iv), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    for (uint8_t byte : iv) EXPECT_EQ(byte, 0x5C);
    EXPECT_EQ(g_aesCtrIvCounter.load(), before);
    EXPECT_EQ(g_libraryState.load(), kStateReady);
    ASSERT_EQ(log.simpleLines().size(), 2u);
    EXPECT_NE(log.simpleLines()[0].find("HmacDrbgPool::rand called before initialized."), std::string::npos);
    ASSERT_EQ(g_drbgPool.initialize(), 0u);
}

}  // namespace
