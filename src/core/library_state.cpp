#include "core/library_state.h"

std::atomic<uint32_t> g_libraryState{kStateUninitialized};
std::atomic<uint32_t> g_moduleEnd{kModuleLoaded};
