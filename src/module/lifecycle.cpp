#include "module/lifecycle.h"

#include "core/library_state.h"
#include "module/shared_objects.h"
#include "random/hmac_drbg_pool.h"
#include "selftest/post_run.h"

void (*g_lifecycleStateReadHook)() = nullptr;

namespace {

void afterStateRead() {
    if (g_lifecycleStateReadHook != nullptr) g_lifecycleStateReadHook();
}

// Moves from the state read at the start to the next one, unless an
// operation running meanwhile disabled the library: that must stick.
uint32_t leaveState(uint32_t from, uint32_t to) {
    if (g_libraryState.compare_exchange_strong(from, to, std::memory_order_relaxed)) return CRYPTOIMPL_SUCCESS;
    return CRYPTOIMPL_ERROR_FATAL;
}

}  // namespace

int handleModuleEntry(uint32_t reason, bool processEnding) {
    if (reason == kDllProcessAttach) {
        (void)cryptoImpl_initialize();
    } else if (reason == kDllProcessDetach) {
        // A process that exits has already ended its other threads, some
        // perhaps inside a draw: their slot claims would never be given back
        // and the shutdown would wait for them forever.
        if (processEnding) g_drbgPool.forgetClaims();
        (void)cryptoImpl_shutdown();
    }
    return 1;
}

extern "C" {

TESSARINE_API uint32_t cryptoImpl_initialize(void) {
    CryptoMutexGuard hold(g_apiLock);
    switch (g_libraryState.load(std::memory_order_relaxed)) {
        case kStateReady:
            return CRYPTOIMPL_SUCCESS;
        case kStateDisabled:
            return CRYPTOIMPL_ERROR_FATAL;
        default:
            break;
    }
    afterStateRead();
    if (runPowerUpSelfTests() != CRYPTOIMPL_SUCCESS || startSharedObjects() != CRYPTOIMPL_SUCCESS) {
        g_libraryState.store(kStateDisabled, std::memory_order_relaxed);
        return CRYPTOIMPL_ERROR_FATAL;
    }
    return leaveState(kStateUninitialized, kStateReady);
}

TESSARINE_API uint32_t cryptoImpl_shutdown(void) {
    CryptoMutexGuard hold(g_apiLock);
    switch (g_libraryState.load(std::memory_order_relaxed)) {
        case kStateUninitialized:
            return CRYPTOIMPL_SUCCESS;
        case kStateDisabled:
            return CRYPTOIMPL_ERROR_FATAL;
        default:
            break;
    }
    afterStateRead();
    stopSharedObjects();
    return leaveState(kStateReady, kStateUninitialized);
}

TESSARINE_API uint32_t cryptoImpl_isInitialized(void) {
    return g_libraryState.load(std::memory_order_relaxed) == kStateReady ? 1u : 0u;
}

}  // extern "C"
