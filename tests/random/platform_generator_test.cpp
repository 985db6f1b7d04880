// HmacDrbg over a stand-in platform source: its failure statuses, log lines
// and closed state.
#include <gtest/gtest.h>

#include <cstring>

#include "random/hmac_drbg.h"
#include "random/random_test_support.h"
#include "support/log_capture.h"

namespace {

std::atomic<int> g_fills{0};
std::atomic<int> g_closes{0};

platform::RandomStatus failingOpen(platform::RandomHandle*) { return static_cast<platform::RandomStatus>(0xC0000001u); }
platform::RandomStatus failingFill(platform::RandomHandle, uint8_t*, uint32_t) {
    g_fills++;
    return static_cast<platform::RandomStatus>(0xC000009Au);
}
platform::RandomStatus countingFill(platform::RandomHandle handle, uint8_t* output, uint32_t length) {
    g_fills++;
    return platform::defaultRandomSourceOps().fill(handle, output, length);
}
platform::RandomStatus failingClose(platform::RandomHandle) {
    g_closes++;
    return static_cast<platform::RandomStatus>(0xC0000008u);
}
platform::RandomStatus countingClose(platform::RandomHandle handle) {
    g_closes++;
    return platform::defaultRandomSourceOps().close(handle);
}

TEST(HmacDrbg, DrawsAndIgnoresSeeds) {
    HmacDrbg generator;
    uint8_t a[64] = {0}, b[64] = {0};
    EXPECT_EQ(generator.initialize(), 0u);
    EXPECT_EQ(generator.srand(nullptr, 100), 0u);
    EXPECT_EQ(generator.rand(a, sizeof a), 0u);
    EXPECT_EQ(generator.rand(b, sizeof b), 0u);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(HmacDrbg, ClosedGeneratorAnswers50011WithoutPlatformCallOrLog) {
    ScopedRandomSourceOps source;
    source.ops().fill = countingFill;
    source.ops().close = countingClose;
    g_fills = 0;
    g_closes = 0;
    LogCapture log;
    {
        HmacDrbg generator;
        EXPECT_TRUE(generator.isOpen());
        EXPECT_EQ(generator.shutdown(), 0u);
        EXPECT_FALSE(generator.isOpen());
        uint8_t out[8];
        EXPECT_EQ(generator.rand(out, sizeof out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
        EXPECT_EQ(generator.shutdown(), 0u);
    }  // the destructor closes nothing more
    EXPECT_EQ(g_fills.load(), 0);
    EXPECT_EQ(g_closes.load(), 1);
    EXPECT_EQ(log.count(), 0u);
}

TEST(HmacDrbg, PlatformFailuresAreLoggedWithTheirStatus) {
    ScopedRandomSourceOps source;
    source.ops().open = failingOpen;
    source.ops().fill = failingFill;
    source.ops().close = failingClose;
    g_fills = 0;
    LogCapture log;
    uint8_t out[8];
    {
        HmacDrbg generator;  // open fails: logged, the generator still exists
        EXPECT_TRUE(generator.isOpen());
        EXPECT_EQ(generator.rand(out, sizeof out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
        EXPECT_EQ(generator.shutdown(), 0u);  // close fails: logged, still 0
    }
    const auto records = log.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "BCryptOpenAlgorithmProvider ERROR: status: 0xc0000001\n");
    EXPECT_EQ(records[1].message, "BCryptGenRandom ERROR: status: 0xc000009a\n");
    EXPECT_EQ(records[2].message, "BCryptCloseAlgorithmProvider ERROR: status: 0xc0000008\n");
    for (const auto& record : records) {
        EXPECT_EQ(record.severity, 4);
        EXPECT_EQ(record.sourceFile, "TessarineWinDrbg");
    }
    EXPECT_EQ(g_fills.load(), 1);
}

// With the real source, a failed open leaves the null handle, which every
// fill refuses.
TEST(HmacDrbg, FailedOpenLeavesTheNullHandle) {
    ScopedRandomSourceOps source;
    source.ops().open = failingOpen;
    LogCapture log;
    HmacDrbg generator;
    uint8_t out[8];
    EXPECT_EQ(generator.rand(out, sizeof out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    ASSERT_EQ(log.count(), 2u);
    EXPECT_NE(log.simpleLines()[1].find("BCryptGenRandom ERROR: status: 0xc0000008"), std::string::npos);
}

}  // namespace
