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
#include "platform/self_pointer.h"
#include "platform/windows/random_api.h"

extern "C" int __stdcall DllMainCRTStartup(void* module, unsigned long reason, void* reserved);
extern "C" int __stdcall tessarineDllEntry(void* module, unsigned long reason, void* reserved);

namespace {

// One in the read-only data, as the runtime's initialiser lists are, and
// one in the writable data, whose pages the relocation table names apart.
const platform::SelfPointer kEntrySelf{&kEntrySelf};
platform::SelfPointer g_writableSelf{&g_writableSelf};

// Set when the attach was refused; zero in the file, so nothing of the
// runtime's is needed to read it.
bool g_attachRefused = false;

}  // namespace

extern "C" int __stdcall tessarineDllEntry(void* module, unsigned long reason, void* reserved) {
    // Before anything calls through a relocated pointer (the runtime's
    // initialiser lists, the call tables, vtables): a copy whose relocations
    // did not come out as stamped (an image base changed in the header, a
    // relocation table the loader could not find) would run another
    // module's code, or none. Refusing the attach makes LoadLibrary fail.
    if (reason == kDllProcessAttach &&
        !(platform::holdsOwnAddress(kEntrySelf) && platform::holdsOwnAddress(g_writableSelf) &&
          platform::callTablesRelocatedAsStamped())) {
        g_attachRefused = true;
        return 0;
    }
    if (g_attachRefused) return 1;  // the detach the loader sends after a refused attach
    if (reason == kDllProcessDetach && reserved != nullptr) return DllMain(module, reason, reserved);
    return DllMainCRTStartup(module, reason, reserved);
}
