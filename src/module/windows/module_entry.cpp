// DllMain: what the library does on the loader's notifications. The DLL's
// entry point is the library's own (dll/entry_point.cpp): it passes the
// attach and a FreeLibrary detach through the C runtime, which builds the
// static objects before calling this and destroys them after, and sends
// the process-exit detach here alone. In the test executables a test
// environment calls it.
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
