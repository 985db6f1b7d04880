// The child of fork() draws an AES-CTR counter of its own, so parent and
// child never build the same CTR vectors; a child that cannot draw one is
// disabled, and a child of a library that is not ready is left as it is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "random/iv_builders.h"
#include "random/random_test_support.h"
#include "support/bytes.h"
#include "support/fork_report.h"
#include "tessarine.h"

namespace {

// The counter field (bytes 8..15, least significant first) of the vectors
// of count AES-CTR encryptions; failed is set when one of them fails.
std::vector<uint64_t> nextCtrCounters(int count, bool* failed) {
    const uint8_t key[32] = {7};
    std::vector<uint64_t> counters;
    for (int i = 0; i < count; ++i) {
        uint8_t data[16] = {0}, iv[16] = {0};
        if (cryptoImpl_encryptAesCtr(data, sizeof data, key, iv) != 0) *failed = true;
        counters.push_back(readLittleEndian(iv + 8, 8));
    }
    return counters;
}

constexpr int kVectors = 1000;

TEST(ForkHandlers, ParentAndChildBuildNoCommonCtrCounter) {
    struct Report {
        uint8_t failed;
        uint64_t counters[kVectors];
    } childReport;
    forkAndReport(
        [](Report* report) {
            bool failed = false;
            std::vector<uint64_t> counters = nextCtrCounters(kVectors, &failed);
            report->failed = failed;
            std::copy(counters.begin(), counters.end(), report->counters);
        },
        &childReport);
    ASSERT_EQ(childReport.failed, 0);

    bool failed = false;
    std::vector<uint64_t> parent = nextCtrCounters(kVectors, &failed);
    ASSERT_FALSE(failed);
    std::vector<uint64_t> child(childReport.counters, childReport.counters + kVectors);
    std::sort(parent.begin(), parent.end());
    std::sort(child.begin(), child.end());
    std::vector<uint64_t> common;
    std::set_intersection(parent.begin(), parent.end(), child.begin(), child.end(), std::back_inserter(common));
    EXPECT_TRUE(common.empty()) << common.size() << " counter values in both, first " << common.front();
}

std::atomic<int> g_fills{0};

platform::RandomStatus countingFill(platform::RandomHandle handle, uint8_t* output, uint32_t length) {
    g_fills++;
    return platform::defaultRandomSourceOps().fill(handle, output, length);
}
platform::RandomStatus failingFill(platform::RandomHandle, uint8_t*, uint32_t) {
    g_fills++;
    return static_cast<platform::RandomStatus>(0xC0000005u);
}

struct ChildCase {
    const char* name;
    uint32_t stateAtFork;
    bool sourceFails;
    uint32_t childState;
    bool childDraws;
    bool newCounter;
    uint32_t ctrStatus;  // of the child's first AES-CTR encryption
};

const ChildCase kChildCases[] = {
    {"ready", kStateReady, false, kStateReady, true, true, CRYPTOIMPL_SUCCESS},
    // Disabled, so the child can never build a vector from the parent's counter.
    {"ready, draw fails", kStateReady, true, kStateDisabled, true, false, CRYPTOIMPL_ERROR_FATAL},
    {"stopped", kStateUninitialized, false, kStateUninitialized, false, false, CRYPTOIMPL_ERROR_NOT_INITIALIZED},
    {"disabled", kStateDisabled, false, kStateDisabled, false, false, CRYPTOIMPL_ERROR_FATAL},
};

TEST(ForkHandlers, ChildDrawsACounterOnlyWhenReady) {
    for (const ChildCase& c : kChildCases) {
        SCOPED_TRACE(c.name);
        ScopedLibraryRestart restart;
        if (c.stateAtFork == kStateUninitialized) {
            ASSERT_EQ(cryptoImpl_shutdown(), 0u);
        }
        if (c.stateAtFork == kStateDisabled) g_libraryState.store(kStateDisabled);
        const uint64_t parentCounter = g_aesCtrIvCounter.load();

        struct Report {
            uint32_t state, fills, ctrStatus;
            uint64_t counter;
        } report;
        {
            ScopedRandomSourceOps source;
            source.ops().fill = c.sourceFails ? failingFill : countingFill;
            g_fills = 0;
            forkAndReport(
                [](Report* r) {
                    r->state = g_libraryState.load();
                    r->fills = static_cast<uint32_t>(g_fills.load());
                    r->counter = g_aesCtrIvCounter.load();
                    const uint8_t key[32] = {7};
                    uint8_t data[16] = {0}, iv[16] = {0};
                    r->ctrStatus = cryptoImpl_encryptAesCtr(data, sizeof data, key, iv);
                },
                &report);
        }
        EXPECT_EQ(report.state, c.childState);
        EXPECT_EQ(report.fills > 0, c.childDraws) << report.fills;
        EXPECT_EQ(report.counter != parentCounter, c.newCounter);
        EXPECT_EQ(report.ctrStatus, c.ctrStatus);
        // The parent is untouched by its child's start.
        EXPECT_EQ(g_libraryState.load(), c.stateAtFork);
        EXPECT_EQ(g_aesCtrIvCounter.load(), parentCounter);
    }
}

}  // namespace
