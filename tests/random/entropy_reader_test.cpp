// The entropy reader's continuous test, over a scripted platform read.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "random/crypto_utils.h"
#include "random/entropy_reader.h"
#include "random/random_test_support.h"
#include "support/every_export.h"
#include "support/log_capture.h"

namespace {

// Each read fills the buffer with the next scripted byte value; an empty
// script fails the read. Every call on the source is recorded, and the
// release with the number of log lines written before it.
std::deque<int> g_script;
int g_reads = 0;
std::vector<std::string> g_calls;
const LogCapture* g_log = nullptr;
constexpr platform::EntropyContext kContext = 0x5EED;

bool countedAcquire(platform::EntropyContext* context) {
    g_calls.push_back("acquire");
    *context = kContext;
    return true;
}

bool unacquirable(platform::EntropyContext*) {
    g_calls.push_back("acquire");
    return false;
}

bool scriptedRead(platform::EntropyContext context, uint8_t* output, uint32_t length) {
    ++g_reads;
    g_calls.push_back(context == kContext ? "read" : "read on another context");
    if (g_script.empty()) return false;
    std::memset(output, g_script.front(), length);
    g_script.pop_front();
    return true;
}

void countedRelease(platform::EntropyContext context) {
    g_calls.push_back((context == kContext ? "release after " : "release of another context after ") +
                      std::to_string(g_log->records().size()) + " log lines");
}

class EntropyReader : public ::testing::Test {
protected:
    void SetUp() override {
        m_source.ops().acquireEntropy = countedAcquire;
        m_source.ops().readEntropy = scriptedRead;
        m_source.ops().releaseEntropy = countedRelease;
        g_reads = 0;
        g_script.clear();
        g_calls.clear();
        g_log = &m_log;
        CryptoMutexGuard hold(g_entropyLock);
        clearEntropySample();
    }
    void script(std::initializer_list<int> values) { g_script.assign(values); }

    ScopedRandomSourceOps m_source;
    LogCapture m_log;
};

// Only the library's own checks read through the entropy reader: a call
// of every family of exports neither acquires nor reads it, so what the
// reader stores stays empty.
TEST_F(EntropyReader, NoExportReadsThroughIt) {
    EveryExport table;
#define EVERY_EXPORT_LINKED(result, name, parameters) table.name = &::name;
    EVERY_EXPORT_LIST(EVERY_EXPORT_LINKED)
#undef EVERY_EXPORT_LINKED
    const char* failed = everyExportOnce(&table);
    EXPECT_EQ(failed, nullptr) << failed;
    EXPECT_EQ(g_reads, 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(EntropyReader, RealSourceReadsFreshBytes) {
    m_source.ops() = platform::defaultRandomSourceOps();
    uint8_t a[48] = {0}, b[48] = {0};
    ASSERT_EQ(readEntropy(a, sizeof a), 0u);
    ASSERT_EQ(readEntropy(b, sizeof b), 0u);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST_F(EntropyReader, RepeatsAreReadAgainUpToFiveTimes) {
    uint8_t buffer[32];
    script({1});
    ASSERT_EQ(readEntropy(buffer, 32), 0u);  // the first sample is taken as it is
    EXPECT_EQ(g_reads, 1);

    g_reads = 0;
    script({1, 1, 1, 1, 2});
    EXPECT_EQ(readEntropy(buffer, 32), 0u);
    EXPECT_EQ(g_reads, 5);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(m_log.count(), 0u);

    g_reads = 0;
    script({2, 2, 2, 2, 2, 3});
    EXPECT_EQ(readEntropy(buffer, 32), CRYPTOIMPL_ERROR_GENERAL);
    EXPECT_EQ(g_reads, 5);
    ASSERT_EQ(m_log.records().size(), 1u);
    EXPECT_EQ(m_log.records()[0].message, "readEntropy failed to read valid output.");
    EXPECT_EQ(m_log.records()[0].sourceFile, "TessarineUtils");

    // The stored sample is still the 2s.
    script({2, 4});
    EXPECT_EQ(readEntropy(buffer, 32), 0u);
    EXPECT_EQ(buffer[0], 4);
}

TEST_F(EntropyReader, ShortReadsAreNotComparedAndClearTheSample) {
    uint8_t buffer[33];
    script({5, 5, 5});
    ASSERT_EQ(readEntropy(buffer, 32), 0u);
    EXPECT_EQ(readEntropy(buffer, 31), 0u);  // equal bytes, but too short to compare
    EXPECT_EQ(readEntropy(buffer, 32), 0u);  // nothing stored any more
    EXPECT_EQ(g_reads, 3);

    // 33 bytes: only the first 32 are compared and kept.
    g_reads = 0;
    script({5, 6});
    EXPECT_EQ(readEntropy(buffer, 33), 0u);
    EXPECT_EQ(g_reads, 2);
    {
        CryptoMutexGuard hold(g_entropyLock);
        uint8_t same[32];
        std::memset(same, 6, sizeof same);
        EXPECT_FALSE(isFreshEntropySample(same, 32));
        same[31] = 7;
        EXPECT_TRUE(isFreshEntropySample(same, 32));
        EXPECT_TRUE(isFreshEntropySample(same, 31));
    }
}

// A failed read is logged before the source is released; a source that
// cannot be acquired is neither read nor released. Neither is retried.
TEST_F(EntropyReader, PlatformFailureIsLoggedInOrderAndNotRetried) {
    struct Case {
        bool (*acquire)(platform::EntropyContext*);
        const char* line;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {countedAcquire, "CryptGenRandom Failed.", {"acquire", "read", "release after 1 log lines"}},
        {unacquirable, "CryptAcquireContextW Failed.", {"acquire"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_source.ops().acquireEntropy = c.acquire;
        m_log.clear();
        g_calls.clear();
        uint8_t buffer[32];
        EXPECT_EQ(readEntropy(buffer, 32), CRYPTOIMPL_ERROR_GENERAL);  // empty script: the read fails
        EXPECT_EQ(g_calls, c.calls);
        const auto records = m_log.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].message, c.line);
        EXPECT_EQ(records[0].sourceFile, "TessarineUtils");
        EXPECT_EQ(records[1].message, "CryptoUtils::readEntropyInternal returned error code (50001).");
        EXPECT_EQ(records[1].severity, 4);
    }
}

// Each read of a passing sample acquires and releases a context of its own.
TEST_F(EntropyReader, EachReadHoldsItsOwnContext) {
    script({1, 2});
    uint8_t buffer[32];
    ASSERT_EQ(readEntropy(buffer, 32), 0u);
    ASSERT_EQ(readEntropy(buffer, 32), 0u);
    const std::vector<std::string> expected = {"acquire", "read", "release after 0 log lines",
                                               "acquire", "read", "release after 0 log lines"};
    EXPECT_EQ(g_calls, expected);
}

TEST(CryptoUtils, AtomicsAndTime) {
    std::atomic<uint32_t> flag{0};
    EXPECT_EQ(CryptoUtils::compareAndSwapFlag(&flag), 0u);
    EXPECT_EQ(CryptoUtils::compareAndSwapFlag(&flag), 1u);
    EXPECT_FALSE(CryptoUtils::tryAcquireFlag(&flag));
    flag = 0;
    EXPECT_TRUE(CryptoUtils::tryAcquireFlag(&flag));
    EXPECT_EQ(CryptoUtils::atomicIncrement32(&flag), 2u);

    std::atomic<uint64_t> value{5};
    EXPECT_EQ(CryptoUtils::compareAndSwap64(&value, 9, 4), 5u);
    EXPECT_EQ(value.load(), 5u);
    EXPECT_EQ(CryptoUtils::compareAndSwap64(&value, 9, 5), 5u);
    EXPECT_EQ(value.load(), 9u);
    EXPECT_FALSE(CryptoUtils::tryCompareAndSwap64(&value, 1, 5));
    EXPECT_TRUE(CryptoUtils::tryCompareAndSwap64(&value, 1, 9));

    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(CryptoUtils::zeroMemory(bytes, 3), bytes);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 4);
    CryptoUtils::wipeMemory(bytes, 4);
    EXPECT_EQ(bytes[3], 0);

    uint32_t seconds = 0, id = 0;
    uint16_t millis = 1000;
    EXPECT_EQ(CryptoUtils::getTimeStamp(&seconds, &millis), 0u);
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(static_cast<uint32_t>(time(nullptr))), 2.0);
    EXPECT_LT(millis, 1000);
    EXPECT_EQ(CryptoUtils::getProcessId(&id), 0u);
#if defined(_WIN32)
    EXPECT_EQ(id, static_cast<uint32_t>(GetCurrentProcessId()));
#else
    EXPECT_EQ(id, static_cast<uint32_t>(getpid()));
#endif
}

}  // namespace
