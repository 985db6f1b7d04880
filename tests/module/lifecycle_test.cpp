#include "module/lifecycle.h"

#include <gtest/gtest.h>

#include "core/library_state.h"
#include "module/module_entry.h"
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

}  // namespace
