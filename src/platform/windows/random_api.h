// The CNG and CryptoAPI calls behind the random source, reached through a
// table so that tests can make the platform itself fail or record the calls.
#pragma once

// windows.h before the CNG and CryptoAPI headers, which rely on its types.
#include <windows.h>
// (kept apart, so that sorting includes keeps this order)
#include <bcrypt.h>
#include <wincrypt.h>

namespace platform {

struct WindowsRandomApi {
    decltype(&BCryptOpenAlgorithmProvider) openAlgorithmProvider;
    decltype(&BCryptGenRandom) genRandom;
    decltype(&BCryptCloseAlgorithmProvider) closeAlgorithmProvider;
    decltype(&CryptAcquireContextW) acquireContext;
    decltype(&CryptGenRandom) cryptGenRandom;
    decltype(&CryptReleaseContext) releaseContext;
};

// The system's own calls, in read-only memory. Its entries are the
// library's small wrappers around the imports, so the table holds no
// imported address that the loader would have to patch.
extern const WindowsRandomApi kSystemRandomApi;

// Whether a self-pointer placed beside these tables holds its own address:
// false when the loader relocated the module by the wrong amount (see
// platform/self_pointer.h). The DLL's entry asks before anything runs.
bool callTablesRelocatedAsStamped();

// Test seam: when set, the random source makes its calls through this
// table instead. Null in normal use; set it only while no thread draws.
extern const WindowsRandomApi* g_windowsRandomApiOverride;

}  // namespace platform
