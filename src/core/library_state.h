// The library state word, and the two rules every export applies to it.
#pragma once

#include <atomic>
#include <cstdint>

#include "tessarine.h"

enum LibraryState : uint32_t { kStateUninitialized = 0, kStateReady = 1, kStateDisabled = 2 };

// Read and written without a lock; relaxed atomics are the plain aligned
// 32-bit accesses the design calls for.
extern std::atomic<uint32_t> g_libraryState;

// How far the module is on its way out. Past kModuleLoaded the library's
// static objects are gone or going, so cryptoImpl_initialize refuses to
// start and no life-cycle call takes a lock:
// - kModuleUnloaded: destroyed at unload, or at a POSIX process's exit;
// - kModuleAbandoned: left as they stand by a Windows process exit. The
//   exit ended the other threads wherever they were, perhaps holding one of
//   the library's locks or the heap's, so the static destructors that run
//   after the detach free nothing and take no lock.
enum ModuleEnd : uint32_t { kModuleLoaded = 0, kModuleUnloaded = 1, kModuleAbandoned = 2 };
extern std::atomic<uint32_t> g_moduleEnd;

inline bool moduleAbandoned() { return g_moduleEnd.load(std::memory_order_relaxed) == kModuleAbandoned; }

// The state check that begins every export: 0 when ready, 50005 before
// initialisation, 50100 when disabled.
inline uint32_t checkLibraryState() {
    switch (g_libraryState.load(std::memory_order_relaxed)) {
        case kStateUninitialized:
            return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
        case kStateDisabled:
            return CRYPTOIMPL_ERROR_FATAL;
        default:
            return CRYPTOIMPL_SUCCESS;
    }
}

// The disabling rule: an inner 50100 disables the library for good; every
// status is passed on unchanged.
inline uint32_t passOnStatus(uint32_t status) {
    if (status == CRYPTOIMPL_ERROR_FATAL) g_libraryState.store(kStateDisabled, std::memory_order_relaxed);
    return status;
}
