// The random exports over g_drbgPool, and the faults that reach them from
// the platform source and the generator factory.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "random/hmac_drbg_pool.h"
#include "random/random_test_support.h"
#include "support/library_state_guard.h"
#include "support/log_capture.h"

namespace {

TEST(RandomExports, RandFillsExactly32Bytes) {
    uint8_t a[33], b[33];
    std::memset(a, 0, sizeof a);
    std::memset(b, 0, sizeof b);
    ASSERT_EQ(cryptoImpl_rand(a), 0u);
    ASSERT_EQ(cryptoImpl_rand(b), 0u);
    EXPECT_NE(std::memcmp(a, b, 32), 0);
    EXPECT_EQ(a[32], 0);
    EXPECT_EQ(b[32], 0);
}

TEST(RandomExports, NullPointersAreRefused) {
    LogCapture log;
    EXPECT_EQ(cryptoImpl_rand(nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_srand(nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(log.count(), 0u);
}

TEST(RandomExports, SeedingSucceedsAndSrandAutoDoesNothing) {
    ScopedLibraryRestart restartIfAnAssertionStopsEarly;
    const uint8_t seed[32] = {9};
    EXPECT_EQ(cryptoImpl_srand(seed), 0u);
    EXPECT_EQ(cryptoImpl_srandAuto(), 0u);
    // srandAuto answers 0 whatever the pool's state.
    ASSERT_EQ(g_drbgPool.shutdown(), 0u);
    EXPECT_EQ(cryptoImpl_srandAuto(), 0u);
    ASSERT_EQ(g_drbgPool.initialize(), 0u);
}

TEST(RandomExports, ResizeKeepsThePoolOnBadSizes) {
    LogCapture log;
    EXPECT_EQ(cryptoImpl_resizeDrbgPool(0), CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_EQ(cryptoImpl_resizeDrbgPool(51), CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_EQ(g_drbgPool.activeCount(), 4u);
    EXPECT_EQ(log.count(), 2u);
    EXPECT_EQ(cryptoImpl_resizeDrbgPool(1), 0u);
    EXPECT_EQ(g_drbgPool.activeCount(), 1u);
    EXPECT_EQ(cryptoImpl_resizeDrbgPool(50), 0u);
    EXPECT_EQ(g_drbgPool.activeCount(), 50u);
    EXPECT_EQ(cryptoImpl_resizeDrbgPool(4), 0u);
    EXPECT_EQ(g_libraryState.load(), kStateReady);
}

// The pool stopped under a ready library (a race with shutdown): the
// pool's own log lines and 50005.
TEST(RandomExports, StoppedPoolAnswers50005WithItsLogLine) {
    ScopedLibraryRestart restart;
    ASSERT_EQ(g_drbgPool.shutdown(), 0u);
    LogCapture log;
    uint8_t out[32];
    EXPECT_EQ(cryptoImpl_rand(out), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(cryptoImpl_srand(out), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(cryptoImpl_resizeDrbgPool(4), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(log.records().size(), 3u);
    EXPECT_EQ(log.records()[0].message, "HmacDrbgPool::rand called before initialized.");
    EXPECT_EQ(g_libraryState.load(), kStateReady);
}

TEST(RandomExports, FailingPlatformSourceIsPassedThroughAndTheLibraryStaysReady) {
    ScopedRandomSourceOps source;
    source.ops().fill = [](platform::RandomHandle, uint8_t*, uint32_t) -> platform::RandomStatus {
        return static_cast<platform::RandomStatus>(0xC0000001u);
    };
    LogCapture log;
    uint8_t out[32];
    std::memset(out, 0x3C, sizeof out);
    EXPECT_EQ(cryptoImpl_rand(out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    EXPECT_EQ(g_libraryState.load(), kStateReady);
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.records()[0].message, "BCryptGenRandom ERROR: status: 0xc0000001\n");
    source.ops().fill = platform::defaultRandomSourceOps().fill;
    EXPECT_EQ(cryptoImpl_rand(out), 0u);
}

TEST(RandomExports, GeneratorThatCannotStartDisablesTheLibrary) {
    ScopedLibraryRestart restart;
    ScopedGeneratorFactory factory(newUnstartableGenerator);
    EXPECT_EQ(cryptoImpl_resizeDrbgPool(8), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    EXPECT_FALSE(g_drbgPool.isInitialized());
    EXPECT_EQ(g_drbgPool.generatorAt(0), nullptr);
    uint8_t out[32];
    EXPECT_EQ(cryptoImpl_rand(out), CRYPTOIMPL_ERROR_FATAL);
}

TEST(RandomExports, AllocationFailureWhileGrowingAnswers50006) {
    ScopedLibraryRestart restart;
    {
        ScopedGeneratorFactory factory(LimitedFactory::create);
        LimitedFactory::remaining = 1;
        EXPECT_EQ(cryptoImpl_resizeDrbgPool(10), CRYPTOIMPL_ERROR_ALLOCATION);
    }
    EXPECT_EQ(g_libraryState.load(), kStateReady);
    // The pool's lock was left: another thread can resize.
    uint32_t status = 1;
    std::thread other([&] { status = cryptoImpl_resizeDrbgPool(10); });
    other.join();
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(g_drbgPool.activeCount(), 10u);
}

}  // namespace
