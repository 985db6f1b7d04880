// Loads the shared library as a host does and checks that loading alone
// makes it ready, and that a reload makes it ready again.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace {

using IsInitialized = uint32_t (*)();
using Shutdown = uint32_t (*)();

void* openLibrary() {
    void* handle = dlopen(TESSARINE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
}

TEST(HostLoad, LoadingInitialisesAndReloadingInitialisesAgain) {
    for (int round = 0; round < 2; ++round) {
        void* handle = openLibrary();
        ASSERT_NE(handle, nullptr);
        auto isInitialized = reinterpret_cast<IsInitialized>(dlsym(handle, "cryptoImpl_isInitialized"));
        ASSERT_NE(isInitialized, nullptr);
        EXPECT_EQ(isInitialized(), 1u) << "round " << round;
        // Shut down by hand before unloading: only a real unload and reload
        // can make the next round find the library ready again.
        auto shutdown = reinterpret_cast<Shutdown>(dlsym(handle, "cryptoImpl_shutdown"));
        EXPECT_EQ(shutdown(), 0u);
        EXPECT_EQ(isInitialized(), 0u);
        EXPECT_EQ(dlclose(handle), 0);
    }
}

// The library's fork handlers leave with it: a fork after unloading must
// not call into unmapped code.
TEST(HostLoad, ForkAfterUnloadIsSafe) {
    void* handle = openLibrary();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(dlclose(handle), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(HostLoad, InternalSymbolsAreHidden) {
    void* handle = openLibrary();
    ASSERT_NE(handle, nullptr);
    for (const char* name : {"DllMain", "cryptoLogMessage", "g_libraryState", "errorCodeToString"}) {
        EXPECT_EQ(dlsym(handle, name), nullptr) << name;
    }
    dlclose(handle);
}

}  // namespace
