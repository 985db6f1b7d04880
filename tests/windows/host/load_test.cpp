// Loads tessarine.dll as a Windows host does: loading alone makes it ready,
// FreeLibrary shuts it down, and a reload makes it ready again.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace {

using Status = uint32_t (*)();

template <typename Function>
Function exportOf(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST(WindowsHostLoad, LoadingInitialisesAndReloadingInitialisesAgain) {
    for (int round = 0; round < 2; ++round) {
        HMODULE module = LoadLibraryA(TESSARINE_LIBRARY_PATH);
        ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
        auto isInitialized = exportOf<Status>(module, "cryptoImpl_isInitialized");
        ASSERT_NE(isInitialized, nullptr);
        EXPECT_EQ(isInitialized(), 1u) << "round " << round;
        if (round == 0) {
            // A host may shut down by hand; the detach then finds nothing to do.
            EXPECT_EQ(exportOf<Status>(module, "cryptoImpl_shutdown")(), 0u);
            EXPECT_EQ(isInitialized(), 0u);
        }
        EXPECT_TRUE(FreeLibrary(module));
        EXPECT_EQ(GetModuleHandleA(TESSARINE_LIBRARY_PATH), nullptr) << "still loaded after FreeLibrary";
    }
}

TEST(WindowsHostLoad, OnlyTheInterfaceIsExported) {
    HMODULE module = LoadLibraryA(TESSARINE_LIBRARY_PATH);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "cryptoImpl_rand"), nullptr);
    for (const char* name : {"DllMain", "cryptoLogMessage", "g_libraryState", "errorCodeToString"}) {
        EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    }
    FreeLibrary(module);
}

}  // namespace
