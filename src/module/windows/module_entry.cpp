// The DLL's entry point. The C runtime calls it on attach after it has
// built the static objects, and on detach before it destroys them.
#include "module/module_entry.h"

#include "module/lifecycle.h"

// A null reserved pointer on detach means FreeLibrary; any other value
// means the process is exiting.
extern "C" int __stdcall DllMain(void*, unsigned long reason, void* reserved) {
    return handleModuleEntry(static_cast<uint32_t>(reason), reason == kDllProcessDetach && reserved != nullptr);
}

void onModuleLoaded() {}

void onModuleUnloading() {}
