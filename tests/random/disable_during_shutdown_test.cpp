// A shutdown that overlaps an operation which disables the library leaves
// it disabled: state 2 is never overwritten.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "random_test_support.h"
#include "tessarine.h"

namespace {

// Starts only when released, and then fails.
class SlowFailingGenerator : public HmacDrbg {
public:
    static std::atomic<bool> entered, release;
    uint32_t initialize() override {
        entered = true;
        while (!release.load()) std::this_thread::yield();
        return CRYPTOIMPL_ERROR_GENERAL;
    }
};
std::atomic<bool> SlowFailingGenerator::entered{false}, SlowFailingGenerator::release{false};

TEST(DisableDuringShutdown, DisabledStateSurvivesAConcurrentShutdown) {
    ScopedLibraryRestart restart;
    ScopedGeneratorFactory factory([]() -> HmacDrbg* { return new SlowFailingGenerator(); });
    ASSERT_EQ(cryptoImpl_isInitialized(), 1u);

    uint32_t resizeStatus = 0, shutdownStatus = 0;
    std::thread resizer([&] { resizeStatus = cryptoImpl_resizeDrbgPool(8); });
    while (!SlowFailingGenerator::entered.load()) std::this_thread::yield();
    // The shutdown takes the API lock and then waits for the pool's lock,
    // which the failing resize holds.
    std::thread stopper([&] { shutdownStatus = cryptoImpl_shutdown(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SlowFailingGenerator::release = true;
    resizer.join();
    stopper.join();

    EXPECT_EQ(resizeStatus, CRYPTOIMPL_ERROR_FATAL);
    // The shutdown either finished first (0) or found the library disabled
    // on its way out (50100); either way the library ends disabled.
    EXPECT_TRUE(shutdownStatus == 0u || shutdownStatus == CRYPTOIMPL_ERROR_FATAL) << shutdownStatus;
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(cryptoImpl_isInitialized(), 0u);
}

}  // namespace
