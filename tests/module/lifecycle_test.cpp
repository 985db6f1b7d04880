#include "module/lifecycle.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/library_state.h"
#include "module/module_entry.h"
#include "random/entropy_reader.h"
#include "random/hmac_drbg_pool.h"
#include "support/library_state_guard.h"
#include "support/log_capture.h"
#include "tessarine.h"

namespace {

// The loader's attach notification ran before main: the library is ready.
TEST(Lifecycle, ReadyAfterLoad) {
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
    EXPECT_EQ(g_libraryState.load(), kStateReady);
}

TEST(Lifecycle, InitializeWhenReadyDoesNothing) {
    EXPECT_EQ(cryptoImpl_initialize(), 0u);
    EXPECT_EQ(cryptoImpl_initialize(), 0u);
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
}

TEST(Lifecycle, ShutdownThenInitializeRestarts) {
    uint8_t digest[32];
    const uint8_t data[1] = {0};
    ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    EXPECT_EQ(cryptoImpl_isInitialized(), 0u);
    EXPECT_EQ(cryptoImpl_sha256(data, 1, digest), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    // A second shutdown from state 0 is harmless.
    EXPECT_EQ(cryptoImpl_shutdown(), 0u);
    EXPECT_EQ(g_libraryState.load(), kStateUninitialized);

    ASSERT_EQ(cryptoImpl_initialize(), 0u);
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
    EXPECT_EQ(cryptoImpl_sha256(data, 1, digest), 0u);
}

TEST(Lifecycle, DisabledIsPermanent) {
    ScopedLibraryState disabled(kStateDisabled);
    LogCapture log;
    EXPECT_EQ(cryptoImpl_isInitialized(), 0u);
    EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(cryptoImpl_shutdown(), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    EXPECT_EQ(log.count(), 0u);
}

TEST(Lifecycle, ModuleEntryAlwaysAnswersTrue) {
    EXPECT_EQ(DllMain(nullptr, kDllThreadAttach, nullptr), 1);
    EXPECT_EQ(DllMain(nullptr, kDllThreadDetach, nullptr), 1);
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
    EXPECT_EQ(DllMain(nullptr, kDllProcessDetach, nullptr), 1);
    EXPECT_EQ(cryptoImpl_isInitialized(), 0u);
    EXPECT_EQ(DllMain(nullptr, kDllProcessAttach, nullptr), 1);
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
    {
        ScopedLibraryState disabled(kStateDisabled);
        EXPECT_EQ(DllMain(nullptr, kDllProcessAttach, nullptr), 1);
    }
}

TEST(Lifecycle, DisablingRulePassesStatusesOn) {
    ScopedLibraryState ready(kStateReady);
    EXPECT_EQ(passOnStatus(CRYPTOIMPL_ERROR_RANDOM_SOURCE), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    EXPECT_EQ(g_libraryState.load(), kStateReady);
    EXPECT_EQ(passOnStatus(CRYPTOIMPL_ERROR_GENERAL), CRYPTOIMPL_ERROR_GENERAL);
    EXPECT_EQ(g_libraryState.load(), kStateReady);
    EXPECT_EQ(passOnStatus(CRYPTOIMPL_ERROR_FATAL), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    EXPECT_EQ(checkLibraryState(), CRYPTOIMPL_ERROR_FATAL);
}

// Holds the library's locks on a thread of its own, as a thread that a
// process exit ended would, until told to let go.
class LockHolder {
public:
    LockHolder()
        : m_thread([this] {
              g_apiLock.lock();
              g_drbgPool.lock().lock();
              g_entropyLock.lock();
              {
                  std::unique_lock<std::mutex> guard(m_mutex);
                  m_holding = true;
                  m_changed.notify_all();
                  m_changed.wait(guard, [this] { return m_letGo; });
              }
              g_entropyLock.unlock();
              g_drbgPool.lock().unlock();
              g_apiLock.unlock();
          }) {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [this] { return m_holding; });
    }
    ~LockHolder() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_letGo = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_letGo = false;
    std::thread m_thread;
};

// The detach of an exiting process takes none of the locks (a hang here
// is the failure), releases no generator, forgets the stored entropy
// sample and leaves the library shut down for good.
TEST(Lifecycle, ProcessExitDetachTakesNoLockAndFreesNothing) {
    uint8_t sample[32];
    ASSERT_EQ(readEntropy(sample, sizeof sample), 0u);
    ASSERT_FALSE(isFreshEntropySample(sample, sizeof sample));
    HmacDrbg* generator = g_drbgPool.generatorAt(0);
    ASSERT_NE(generator, nullptr);
    {
        LockHolder held;
        EXPECT_EQ(handleModuleEntry(kDllProcessDetach, true), 1);
        EXPECT_EQ(g_libraryState.load(), kStateUninitialized);
        EXPECT_EQ(g_drbgPool.generatorAt(0), generator);
        EXPECT_TRUE(generator->isOpen());
        EXPECT_TRUE(isFreshEntropySample(sample, sizeof sample));
        // Late calls answer without the locks.
        EXPECT_EQ(cryptoImpl_shutdown(), CRYPTOIMPL_SUCCESS);
        EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
        EXPECT_EQ(g_libraryState.load(), kStateDisabled);
        EXPECT_EQ(cryptoImpl_shutdown(), CRYPTOIMPL_ERROR_FATAL);
    }
    g_moduleEnd.store(kModuleLoaded);
    g_libraryState.store(kStateUninitialized);
    ASSERT_EQ(cryptoImpl_initialize(), 0u);
}

// What a late call answers depends on the state the library ended in: a
// ready library ends shut down (50005), a disabled one stays disabled
// (50100, from cryptoImpl_shutdown too), whichever way the module ended.
TEST(Lifecycle, LateCallsAnswerByTheStateTheLibraryEndedIn) {
    const struct {
        uint32_t stateAtEnd;
        uint32_t end;
        uint32_t stateChecked;
        uint32_t shutdown;
    } cases[] = {
        {kStateReady, kModuleAbandoned, CRYPTOIMPL_ERROR_NOT_INITIALIZED, CRYPTOIMPL_SUCCESS},
        {kStateReady, kModuleUnloaded, CRYPTOIMPL_ERROR_NOT_INITIALIZED, CRYPTOIMPL_SUCCESS},
        {kStateDisabled, kModuleAbandoned, CRYPTOIMPL_ERROR_FATAL, CRYPTOIMPL_ERROR_FATAL},
        {kStateDisabled, kModuleUnloaded, CRYPTOIMPL_ERROR_FATAL, CRYPTOIMPL_ERROR_FATAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        ScopedLibraryState state(c.stateAtEnd);
        endModule(c.end);
        uint8_t bytes[32];
        EXPECT_EQ(cryptoImpl_rand(bytes), c.stateChecked);
        EXPECT_EQ(cryptoImpl_sha256(bytes, 3, bytes), c.stateChecked);
        EXPECT_EQ(cryptoImpl_shutdown(), c.shutdown);
        EXPECT_EQ(cryptoImpl_isInitialized(), 0u);
        EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
        EXPECT_EQ(cryptoImpl_rand(bytes), CRYPTOIMPL_ERROR_FATAL);
        g_moduleEnd.store(kModuleLoaded);
    }
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
}

}  // namespace
