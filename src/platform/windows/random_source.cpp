#include "platform/random_source.h"

#include "platform/windows/random_api.h"

namespace platform {

namespace {

WindowsRandomApi g_api{BCryptOpenAlgorithmProvider, BCryptGenRandom, BCryptCloseAlgorithmProvider,
                       CryptAcquireContextW,        CryptGenRandom,  CryptReleaseContext};

// Each generator opens its own handle on CNG's random-number algorithm and
// draws from that handle, not from the system-preferred generator. The
// handle is written back whatever the outcome: a failed open leaves what
// the call left there, normally the null handle it was given.
RandomStatus cngOpen(RandomHandle* handle) {
    BCRYPT_ALG_HANDLE algorithm = reinterpret_cast<BCRYPT_ALG_HANDLE>(*handle);
    NTSTATUS status = g_api.openAlgorithmProvider(&algorithm, L"RNG", L"Microsoft Primitive Provider", 0);
    *handle = reinterpret_cast<RandomHandle>(algorithm);
    return static_cast<RandomStatus>(status);
}

RandomStatus cngFill(RandomHandle handle, uint8_t* output, uint32_t length) {
    return static_cast<RandomStatus>(
        g_api.genRandom(reinterpret_cast<BCRYPT_ALG_HANDLE>(handle), output, static_cast<ULONG>(length), 0));
}

RandomStatus cngClose(RandomHandle handle) {
    return static_cast<RandomStatus>(g_api.closeAlgorithmProvider(reinterpret_cast<BCRYPT_ALG_HANDLE>(handle), 0));
}

// A verify-only, silent context of the default full RSA provider, held for
// one read.
EntropyRead cryptoApiReadEntropy(uint8_t* output, uint32_t length) {
    HCRYPTPROV provider = 0;
    if (!g_api.acquireContext(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        return EntropyRead::kAcquireFailed;
    }
    BOOL filled = g_api.cryptGenRandom(provider, static_cast<DWORD>(length), output);
    g_api.releaseContext(provider, 0);
    return filled ? EntropyRead::kOk : EntropyRead::kReadFailed;
}

const RandomSourceOps kPlatformOps{cngOpen, cngFill, cngClose, cryptoApiReadEntropy};

}  // namespace

const RandomSourceOps& defaultRandomSourceOps() { return kPlatformOps; }

WindowsRandomApi& windowsRandomApi() { return g_api; }

}  // namespace platform
