// The module's entry, as the loader calls it, and the hooks through which
// the last static object reports that the module was loaded or is being
// unloaded. Each OS has its own file for both.
#pragma once

#include <cstdint>

#if defined(_WIN32)
extern "C" int __stdcall DllMain(void* module, unsigned long reason, void* reserved);
#else
int DllMain(void* module, uint32_t reason, void* reserved);
#endif

// Run by the last static object built at load and the first destroyed at
// unload, so every other static object exists while they run.
void onModuleLoaded();
void onModuleUnloading();
