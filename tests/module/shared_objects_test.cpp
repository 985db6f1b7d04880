// Initialisation starts the pool, attaches g_rsa and seeds the AES-CTR
// counter; shutdown stops them; each start failure has its log line.
#include <gtest/gtest.h>

#include "random/iv_builders.h"
#include "random/random_test_support.h"
#include "rsa/crypto_rsa.h"
#include "support/bytes.h"
#include "support/log_capture.h"

namespace {

TEST(SharedObjects, StartAndStop) {
    ScopedLibraryRestart restart;
    EXPECT_TRUE(g_drbgPool.isInitialized());
    EXPECT_EQ(g_drbgPool.activeCount(), 4u);
    EXPECT_TRUE(g_rsa.isInitialized());
    EXPECT_EQ(g_rsa.rng().attachedPool(), &g_drbgPool);

    ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    EXPECT_FALSE(g_drbgPool.isInitialized());
    EXPECT_EQ(g_drbgPool.activeCount(), 0u);
    for (uint16_t i = 0; i < 50; ++i) EXPECT_EQ(g_drbgPool.generatorAt(i), nullptr);
    EXPECT_FALSE(g_rsa.isInitialized());
    EXPECT_FALSE(g_rsa.rng().isAttached());

    // A new start seeds the counter afresh; the first vector carries it + 1.
    uint64_t before = g_aesCtrIvCounter.load();
    LogCapture log;
    ASSERT_EQ(cryptoImpl_initialize(), 0u);
    EXPECT_EQ(log.count(), 0u);
    uint64_t seeded = g_aesCtrIvCounter.load();
    EXPECT_NE(seeded, before);
    EXPECT_EQ(g_drbgPool.activeCount(), 4u);
    EXPECT_TRUE(g_rsa.isInitialized());
    EXPECT_EQ(g_rsa.rng().attachedPool(), &g_drbgPool);
    uint8_t iv[16];
    ASSERT_EQ(makeAesCtrIv(iv), 0u);
    EXPECT_EQ(readLittleEndian(iv + 8, 8), seeded + 1);
}

TEST(SharedObjects, PoolThatCannotStartStopsTheStart) {
    ScopedLibraryRestart restart;
    ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    uint64_t before = g_aesCtrIvCounter.load();
    ScopedGeneratorFactory factory(newUnstartableGenerator);
    LogCapture log;
    EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "g_drbgPool.initialize() failed.");
    EXPECT_EQ(log.records()[0].sourceFile, "TessarineNoFips");
    EXPECT_EQ(log.records()[0].severity, 4);
    EXPECT_FALSE(g_rsa.isInitialized());
    EXPECT_EQ(g_aesCtrIvCounter.load(), before);
}

TEST(SharedObjects, FailedCounterSeedDisablesTheLibrary) {
    ScopedLibraryRestart restart;
    ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    ScopedRandomSourceOps source;
    source.ops().fill = [](platform::RandomHandle, uint8_t*, uint32_t) -> platform::RandomStatus { return -1; };
    LogCapture log;
    EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "BCryptGenRandom ERROR: status: 0xffffffff\n");
    EXPECT_EQ(records[1].message, "g_drbgPool.rand(..) AesCtrIv failed.");
    EXPECT_EQ(records[1].sourceFile, "TessarineNoFips");
    // Nothing already started is undone.
    EXPECT_TRUE(g_drbgPool.isInitialized());
    EXPECT_TRUE(g_rsa.isInitialized());
}

}  // namespace
