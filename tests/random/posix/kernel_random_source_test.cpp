// The loop around the kernel's getrandom call, over a stand-in call: short
// counts and interruptions still fill every byte, and a hard error fails
// the fill with a status made from its errno, up to the generator's 50011
// and the entropy reader's failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/getrandom_call.h"
#include "random/entropy_reader.h"
#include "random/random_test_support.h"
#include "support/bytes.h"
#include "support/log_capture.h"
#include "support/scoped_override.h"

namespace {

// How the stand-in call behaves.
struct FakeCall {
    const char* name;
    size_t maxPerCall;         // longest count one call returns
    bool interruptEveryOther;  // the 1st, 3rd, ... calls fail with EINTR
    int hardError;             // errno of a hard failure, 0 for none
    int successesBeforeError;  // calls that return bytes before it
};

FakeCall g_fake;
int g_calls = 0, g_successes = 0;
// Every byte the stand-in wrote, in order; never 0, the value the tests
// fill their buffers with beforehand.
Bytes g_produced;

ssize_t fakeGetRandom(void* buffer, size_t length, unsigned int) {
    if (g_fake.interruptEveryOther && g_calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    if (g_fake.hardError != 0 && g_successes == g_fake.successesBeforeError) {
        errno = g_fake.hardError;
        return -1;
    }
    ++g_successes;
    size_t count = std::min(length, g_fake.maxPerCall);
    for (size_t i = 0; i < count; ++i) {
        uint8_t value = static_cast<uint8_t>(1 + g_produced.size() % 251);
        static_cast<uint8_t*>(buffer)[i] = value;
        g_produced.push_back(value);
    }
    return static_cast<ssize_t>(count);
}

// Stands the fake in for getrandom for one scope.
class ScopedFakeGetRandom {
public:
    explicit ScopedFakeGetRandom(const FakeCall& fake) : m_call(platform::g_getRandomOverride, fakeGetRandom) {
        g_fake = fake;
        reset();
    }
    static void reset() {
        g_calls = 0;
        g_successes = 0;
        g_produced.clear();
    }

private:
    ScopedOverride<platform::GetRandomCall> m_call;
};

const FakeCall kFillingCalls[] = {
    {"at most 3 bytes a call", 3, false, 0, 0},
    {"EINTR every other call", SIZE_MAX, true, 0, 0},
    {"1 byte a call, EINTR every other call", 1, true, 0, 0},
};

TEST(KernelRandomSource, ShortCountsAndInterruptionsStillFillEveryByte) {
    for (const FakeCall& fake : kFillingCalls) {
        SCOPED_TRACE(fake.name);
        ScopedFakeGetRandom call(fake);
        const platform::RandomSourceOps& kernel = platform::defaultRandomSourceOps();

        platform::RandomHandle handle = 0;
        ASSERT_EQ(kernel.open(&handle), platform::kRandomOk);
        Bytes filled(100, 0);
        EXPECT_EQ(kernel.fill(handle, filled.data(), 100), platform::kRandomOk);
        EXPECT_EQ(filled, g_produced);
        EXPECT_EQ(kernel.close(handle), platform::kRandomOk);

        ScopedFakeGetRandom::reset();
        Bytes entropy(100, 0);
        platform::EntropyContext context = 0;
        ASSERT_TRUE(kernel.acquireEntropy(&context));
        EXPECT_TRUE(kernel.readEntropy(context, entropy.data(), 100));
        kernel.releaseEntropy(context);
        EXPECT_EQ(entropy, g_produced);

        // And through the pool: the draw is the source's bytes, all of them.
        ScopedFakeGetRandom::reset();
        Bytes drawn(32, 0);
        EXPECT_EQ(cryptoImpl_rand(drawn.data()), 0u);
        EXPECT_EQ(drawn, g_produced);
    }
}

const FakeCall kFailingCalls[] = {
    {"EIO", SIZE_MAX, false, EIO, 0},
    {"ENOSYS", SIZE_MAX, false, ENOSYS, 0},
    {"EIO after a short count", 5, false, EIO, 1},
    {"EPERM after an interruption", SIZE_MAX, true, EPERM, 0},
    // Returns 0 bytes every time: taken as EIO rather than retried forever.
    {"no bytes at all", 0, false, EIO, INT_MAX},
};

TEST(KernelRandomSource, HardErrorsFailWithAStatusFromTheirErrno) {
    for (const FakeCall& fake : kFailingCalls) {
        SCOPED_TRACE(fake.name);
        ScopedFakeGetRandom call(fake);
        const platform::RandomSourceOps& kernel = platform::defaultRandomSourceOps();
        // NT-style failure: the top two bits set, the errno below.
        const uint32_t expected = 0xC0000000u | static_cast<uint32_t>(fake.hardError);

        platform::RandomHandle handle = 0;
        ASSERT_EQ(kernel.open(&handle), platform::kRandomOk);
        uint8_t out[32] = {0};
        EXPECT_EQ(static_cast<uint32_t>(kernel.fill(handle, out, sizeof out)), expected);

        ScopedFakeGetRandom::reset();
        platform::EntropyContext context = 0;
        ASSERT_TRUE(kernel.acquireEntropy(&context));
        EXPECT_FALSE(kernel.readEntropy(context, out, sizeof out));
        kernel.releaseEntropy(context);

        ScopedFakeGetRandom::reset();
        LogCapture log;
        // The bytes of a fill that failed part-way never reach the caller.
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(cryptoImpl_rand(out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
        for (uint8_t byte : out) ASSERT_EQ(byte, 0xEE);
        EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
        char line[64];
        std::snprintf(line, sizeof line, "BCryptGenRandom ERROR: status: 0x%08x\n", expected);
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].message, line);

        ScopedFakeGetRandom::reset();
        log.clear();
        EXPECT_EQ(CryptoUtils::readEntropyInternal(out, sizeof out), CRYPTOIMPL_ERROR_GENERAL);
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].message, "CryptGenRandom Failed.");
    }
}

}  // namespace
