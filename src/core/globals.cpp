// The library's process-wide objects, defined in one translation unit so
// that C++ builds them in this order at load and destroys them in reverse
// at unload. The module entry runs after all of them are built and before
// any of them is destroyed.
#include "core/crypto_mutex.h"
#include "core/lifecycle.h"

CryptoMutex g_apiLock;

namespace {

struct ModuleEntry {
    ModuleEntry() { DllMain(nullptr, kDllProcessAttach, nullptr); }
    ~ModuleEntry() { DllMain(nullptr, kDllProcessDetach, nullptr); }
};

ModuleEntry g_moduleEntry;

}  // namespace
