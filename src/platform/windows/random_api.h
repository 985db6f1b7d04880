// The CNG and CryptoAPI calls behind the random source, reached through a
// table so that tests can make the platform itself fail.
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

// The table in use; replace entries only while no thread draws.
WindowsRandomApi& windowsRandomApi();

}  // namespace platform
