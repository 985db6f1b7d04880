// The encrypting exports and their IV draws: failures passed on with
// nothing transformed or written, and distinct IVs across threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "random/hmac_drbg.h"
#include "random/random_test_support.h"
#include "support/failing_allocation.h"
#include "support/log_capture.h"
#include "symmetric/secure_byte_buffer.h"
#include "tessarine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A generator whose draws report a fatal error.
class FatalGenerator : public HmacDrbg {
public:
    uint32_t rand(uint8_t*, uint32_t) override { return CRYPTOIMPL_ERROR_FATAL; }
};

HmacDrbg* newFatalGenerator() { return new FatalGenerator(); }

struct EncryptOutcome {
    uint32_t ctr, gcm;
    bool ctrDataUnchanged, ctrIvUnchanged, gcmNothingWritten;
};

// Runs one CTR and one GCM encryption, the library made ready before each.
EncryptOutcome encryptBoth() {
    const Bytes key(32, 0x21), original(40, 0x43);
    EncryptOutcome outcome{};
    Bytes data = original, iv(16, 0x5C);
    g_libraryState.store(kStateReady);
    outcome.ctr = cryptoImpl_encryptAesCtr(data.data(), 40, key.data(), iv.data());
    outcome.ctrDataUnchanged = data == original;
    outcome.ctrIvUnchanged = iv == Bytes(16, 0x5C);

    uint8_t sentinel = 0;
    uint8_t* output = &sentinel;
    uint32_t outputLength = 99;
    g_libraryState.store(kStateReady);
    outcome.gcm =
        cryptoImpl_encryptAesGcm(original.data(), 40, key.data(), nullptr, 0, iv.data(), &output, &outputLength);
    outcome.gcmNothingWritten = iv == Bytes(16, 0x5C) && output == &sentinel && outputLength == 99;
    return outcome;
}

TEST(AesIvDraw, PlatformFailureIsPassedOnAndTheLibraryStaysReady) {
    ScopedRandomSourceOps source;
    source.ops().fill = [](platform::RandomHandle, uint8_t*, uint32_t) -> platform::RandomStatus { return -1; };
    LogCapture log;
    const EncryptOutcome outcome = encryptBoth();
    EXPECT_EQ(outcome.ctr, CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    EXPECT_EQ(outcome.gcm, CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    EXPECT_TRUE(outcome.ctrDataUnchanged);
    EXPECT_TRUE(outcome.ctrIvUnchanged);
    EXPECT_TRUE(outcome.gcmNothingWritten);
    EXPECT_EQ(g_libraryState.load(), kStateReady);
    EXPECT_EQ(log.count(), 2u);  // the platform generator's line, once per draw

    // GCM draws its IV before it allocates: the draw's status wins.
    const EncryptOutcome noMemory = [] {
        ScopedFailingAllocation failing;
        return encryptBoth();
    }();
    EXPECT_EQ(noMemory.ctr, CRYPTOIMPL_ERROR_ALLOCATION);
    EXPECT_EQ(noMemory.gcm, CRYPTOIMPL_ERROR_RANDOM_SOURCE);
}

TEST(AesIvDraw, FatalDrawDisablesTheLibrary) {
    ScopedLibraryRestart restart;
    {
        ScopedGeneratorFactory factory(newFatalGenerator);
        ASSERT_EQ(g_drbgPool.shutdown(), 0u);
        ASSERT_EQ(g_drbgPool.initialize(), 0u);
    }
    const EncryptOutcome outcome = encryptBoth();
    EXPECT_EQ(outcome.ctr, CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(outcome.gcm, CRYPTOIMPL_ERROR_FATAL);
    EXPECT_TRUE(outcome.ctrDataUnchanged);
    EXPECT_TRUE(outcome.ctrIvUnchanged);
    EXPECT_TRUE(outcome.gcmNothingWritten);
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    uint8_t block[16] = {0};
    EXPECT_EQ(cryptoImpl_encryptAesEcb(block, 16, block), CRYPTOIMPL_ERROR_FATAL);
}

TEST(AesIvDraw, ConcurrentEncryptionsGetDistinctIvs) {
    constexpr int kThreads = 8, kPerThread = 100;
    std::vector<std::vector<Bytes>> ivs(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ivs, &failures] {
            const Bytes key(32, uint8_t(t));
            Bytes data(24, 0x99), iv(16);
            for (int i = 0; i < kPerThread; ++i) {
                if (cryptoImpl_encryptAesCtr(data.data(), 24, key.data(), iv.data()) != 0) ++failures[t];
                ivs[t].push_back(iv);
                uint8_t* output = nullptr;
                uint32_t outputLength = 0;
                if (cryptoImpl_encryptAesGcm(data.data(), 24, key.data(), nullptr, 0, iv.data(), &output,
                                             &outputLength) != 0) {
                    ++failures[t];
                    continue;
                }
                cryptoImpl_free(output);
                ivs[t].push_back(iv);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<Bytes> distinct;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0);
        distinct.insert(ivs[t].begin(), ivs[t].end());
    }
    EXPECT_EQ(distinct.size(), size_t{2 * kThreads * kPerThread});
}

}  // namespace
