// The DLL's entry point. The C runtime calls it on attach after it has
// built the static objects, and on detach before it destroys them.
#include "module/module_entry.h"

#include "module/lifecycle.h"
#include "platform/windows/exception_runtime.h"

// A null reserved pointer on detach means FreeLibrary; any other value
// means the process is exiting.
extern "C" int __stdcall DllMain(void*, unsigned long reason, void* reserved) {
    int result = handleModuleEntry(static_cast<uint32_t>(reason), reason == kDllProcessDetach && reserved != nullptr);
    // After an unload the C++ runtime's exception state would stay behind;
    // a reload makes its own.
    if (reason == kDllProcessDetach && reserved == nullptr) platform::releaseExceptionRuntime();
    return result;
}

void onModuleLoaded() {}

void onModuleUnloading() {}
