#include "platform/random_source.h"

#include "platform/self_pointer.h"
#include "platform/windows/random_api.h"

namespace platform {

const WindowsRandomApi* g_windowsRandomApiOverride = nullptr;

namespace {

NTSTATUS WINAPI systemOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR id, LPCWSTR implementation,
                                            ULONG flags) {
    return BCryptOpenAlgorithmProvider(algorithm, id, implementation, flags);
}
NTSTATUS WINAPI systemGenRandom(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG length, ULONG flags) {
    return BCryptGenRandom(algorithm, buffer, length, flags);
}
NTSTATUS WINAPI systemCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags) {
    return BCryptCloseAlgorithmProvider(algorithm, flags);
}
BOOL WINAPI systemAcquireContext(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR name, DWORD type, DWORD flags) {
    return CryptAcquireContextW(provider, container, name, type, flags);
}
BOOL WINAPI systemCryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
    return CryptGenRandom(provider, length, buffer);
}
BOOL WINAPI systemReleaseContext(HCRYPTPROV provider, DWORD flags) { return CryptReleaseContext(provider, flags); }

const WindowsRandomApi& api() {
    return g_windowsRandomApiOverride != nullptr ? *g_windowsRandomApiOverride : kSystemRandomApi;
}

// Each generator opens its own handle on CNG's random-number algorithm and
// draws from that handle, not from the system-preferred generator. The
// handle is written back whatever the outcome: a failed open leaves what
// the call left there, normally the null handle it was given.
RandomStatus cngOpen(RandomHandle* handle) {
    BCRYPT_ALG_HANDLE algorithm = reinterpret_cast<BCRYPT_ALG_HANDLE>(*handle);
    NTSTATUS status = api().openAlgorithmProvider(&algorithm, L"RNG", L"Microsoft Primitive Provider", 0);
    *handle = reinterpret_cast<RandomHandle>(algorithm);
    return static_cast<RandomStatus>(status);
}

RandomStatus cngFill(RandomHandle handle, uint8_t* output, uint32_t length) {
    return static_cast<RandomStatus>(
        api().genRandom(reinterpret_cast<BCRYPT_ALG_HANDLE>(handle), output, static_cast<ULONG>(length), 0));
}

RandomStatus cngClose(RandomHandle handle) {
    return static_cast<RandomStatus>(api().closeAlgorithmProvider(reinterpret_cast<BCRYPT_ALG_HANDLE>(handle), 0));
}

// A verify-only, silent context of the default full RSA provider, held for
// one read.
bool cryptoApiAcquire(EntropyContext* context) {
    HCRYPTPROV provider = 0;
    if (!api().acquireContext(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        return false;
    }
    *context = static_cast<EntropyContext>(provider);
    return true;
}

bool cryptoApiRead(EntropyContext context, uint8_t* output, uint32_t length) {
    return api().cryptGenRandom(static_cast<HCRYPTPROV>(context), static_cast<DWORD>(length), output) != FALSE;
}

void cryptoApiRelease(EntropyContext context) { api().releaseContext(static_cast<HCRYPTPROV>(context), 0); }

const RandomSourceOps kPlatformOps{cngOpen, cngFill, cngClose, cryptoApiAcquire, cryptoApiRead, cryptoApiRelease};

}  // namespace

const WindowsRandomApi kSystemRandomApi{systemOpenAlgorithmProvider, systemGenRandom,      systemCloseAlgorithmProvider,
                                        systemAcquireContext,        systemCryptGenRandom, systemReleaseContext};

namespace {
const SelfPointer kBesideCallTables{&kBesideCallTables};
}  // namespace

bool callTablesRelocatedAsStamped() { return holdsOwnAddress(kBesideCallTables); }

const RandomSourceOps& defaultRandomSourceOps() { return kPlatformOps; }

}  // namespace platform
