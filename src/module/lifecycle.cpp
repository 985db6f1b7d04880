#include "module/lifecycle.h"

#include "core/library_state.h"
#include "module/shared_objects.h"
#include "random/entropy_reader.h"
#include "rsa/prime_table.h"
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

void endModule(uint32_t end) {
    uint32_t loaded = kModuleLoaded;
    g_moduleEnd.compare_exchange_strong(loaded, end, std::memory_order_relaxed);
    // A late state check then answers as after a shutdown, or 50100.
    uint32_t ready = kStateReady;
    g_libraryState.compare_exchange_strong(ready, kStateUninitialized, std::memory_order_relaxed);
}

int handleModuleEntry(uint32_t reason, bool processEnding) {
    if (reason == kDllProcessAttach) {
        (void)cryptoImpl_initialize();
    } else if (reason == kDllProcessDetach && processEnding) {
        // The exit has ended the other threads wherever they were, perhaps
        // holding the API lock, the pool's or the heap's: nothing is freed
        // and no lock taken. The entropy reader's stored sample is
        // forgotten too (no export reads through the reader, so it holds
        // nothing in the shipped library).
        endModule(kModuleAbandoned);
        clearEntropySample();
    } else if (reason == kDllProcessDetach) {
        (void)cryptoImpl_shutdown();
        // Crypto++ would keep it past the unload; a later start builds it
        // again when it needs it.
        releaseCryptoppPrimeTable();
    }
    return 1;
}

extern "C" {

TESSARINE_API uint32_t cryptoImpl_initialize(void) {
    // Too late: the objects a start would use are destroyed or abandoned.
    if (g_moduleEnd.load(std::memory_order_relaxed) != kModuleLoaded) {
        g_libraryState.store(kStateDisabled, std::memory_order_relaxed);
        return CRYPTOIMPL_ERROR_FATAL;
    }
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
    // Once the module has ended the state is 0 or 2, and the lock may be
    // destroyed or held by a thread the exit ended.
    if (g_moduleEnd.load(std::memory_order_relaxed) != kModuleLoaded)
        return g_libraryState.load(std::memory_order_relaxed) == kStateDisabled ? CRYPTOIMPL_ERROR_FATAL
                                                                                : CRYPTOIMPL_SUCCESS;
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
