// The DLL's entry point, ahead of the C runtime's (linked into the DLL
// alone: the test executables have no runtime DLL entry to pass on to).
// At a process exit the runtime's own detach would run the static
// destructors, Crypto++'s singletons' mutexes among them, whose
// destruction frees heap blocks; a thread that the exit ended may hold the
// heap's lock, and the exit would then wait for it forever. So that detach
// goes to DllMain alone, which abandons the library's objects; every other
// notification goes through the runtime as usual.
//
// After a toolchain update, re-check (the runtime_replacements test does):
// that --entry still makes this the DLL's entry point, and that the
// runtime's DllMainCRTStartup still builds and destroys the static objects
// around its call of DllMain.
#include "module/lifecycle.h"
#include "module/module_entry.h"

extern "C" int __stdcall DllMainCRTStartup(void* module, unsigned long reason, void* reserved);
extern "C" int __stdcall tessarineDllEntry(void* module, unsigned long reason, void* reserved);

extern "C" int __stdcall tessarineDllEntry(void* module, unsigned long reason, void* reserved) {
    if (reason == kDllProcessDetach && reserved != nullptr) return DllMain(module, reason, reserved);
    return DllMainCRTStartup(module, reason, reserved);
}
