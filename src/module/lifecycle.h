// The library's life cycle: the API lock and the entry that the module's
// load and unload go through.
#pragma once

#include <cstdint>

#include "core/crypto_mutex.h"

extern CryptoMutex g_apiLock;

// Test seam: when set, initialisation and shutdown call it right after
// reading the state they start from, before they change anything, with
// g_apiLock held. Null in normal runs.
extern void (*g_lifecycleStateReadHook)();

constexpr uint32_t kDllProcessDetach = 0;
constexpr uint32_t kDllProcessAttach = 1;
constexpr uint32_t kDllThreadAttach = 2;
constexpr uint32_t kDllThreadDetach = 3;

// What the module entry does for a loader notification: attach
// initialises, detach shuts down, the thread notifications do nothing.
// processEnding is true for the detach of a process that is exiting, whose
// other threads are already gone: that detach abandons the objects instead
// (see ModuleEnd). Always answers 1 (TRUE), so a failed start never fails
// the load.
int handleModuleEntry(uint32_t reason, bool processEnding);

// Marks the module ended (a ModuleEnd past kModuleLoaded; the first mark
// stays) and a ready library as shut down, without touching any object.
void endModule(uint32_t end);
