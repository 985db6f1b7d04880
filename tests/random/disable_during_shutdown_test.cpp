// A shutdown or an initialisation that overlaps an operation which
// disables the library leaves it disabled: state 2 is never overwritten.
// The life-cycle hook holds the shutdown or initialisation after it read
// its starting state, while the disabling operation runs to its end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "module/lifecycle.h"
#include "random_test_support.h"
#include "support/scoped_override.h"
#include "tessarine.h"

namespace {

std::atomic<bool> g_reached{false}, g_release{false};

void holdUntilReleased() {
    g_reached = true;
    while (!g_release.load()) std::this_thread::yield();
}

// Runs lifecycleCall on a thread of its own, held after its state read
// until meanwhile has run on this thread; the call's status.
template <typename Call, typename Meanwhile>
uint32_t runHeldAfterStateRead(Call lifecycleCall, Meanwhile meanwhile) {
    g_reached = false;
    g_release = false;
    ScopedOverride<void (*)()> hook(g_lifecycleStateReadHook, holdUntilReleased);
    uint32_t status = 0;
    std::thread held([&] { status = lifecycleCall(); });
    while (!g_reached.load()) std::this_thread::yield();
    meanwhile();
    g_release = true;
    held.join();
    return status;
}

TEST(DisableDuringShutdown, DisabledStateSurvivesAConcurrentShutdown) {
    ScopedLibraryRestart restart;
    ScopedGeneratorFactory factory(newUnstartableGenerator);
    ASSERT_EQ(cryptoImpl_isInitialized(), 1u);

    uint32_t resizeStatus = 0;
    // The shutdown has read state 1 when a resize fails and disables the
    // library.
    uint32_t shutdownStatus =
        runHeldAfterStateRead(cryptoImpl_shutdown, [&] { resizeStatus = cryptoImpl_resizeDrbgPool(8); });

    EXPECT_EQ(resizeStatus, CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(shutdownStatus, CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(cryptoImpl_isInitialized(), 0u);
}

TEST(DisableDuringInitialize, DisabledStateSurvivesAConcurrentInitialize) {
    ScopedLibraryRestart restart;
    ASSERT_EQ(cryptoImpl_shutdown(), 0u);

    // The initialisation has read state 0 when an operation that passed its
    // state check earlier passes on a 50100. Its start-up then succeeds.
    uint32_t initializeStatus =
        runHeldAfterStateRead(cryptoImpl_initialize, [] { (void)passOnStatus(CRYPTOIMPL_ERROR_FATAL); });

    EXPECT_EQ(initializeStatus, CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    EXPECT_EQ(cryptoImpl_isInitialized(), 0u);
    uint8_t out[32];
    EXPECT_EQ(cryptoImpl_rand(out), CRYPTOIMPL_ERROR_FATAL);
}

}  // namespace
