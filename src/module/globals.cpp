// The library's process-wide objects, defined in one translation unit so
// that C++ builds them in this order at load and destroys them in reverse
// at unload. The module entry runs after all of them are built and before
// any of them is destroyed.
#include "core/crypto_mutex.h"
#include "core/library_state.h"
#include "module/lifecycle.h"
#include "module/module_entry.h"
#include "random/entropy_reader.h"
#include "random/hmac_drbg_pool.h"
#include "rsa/crypto_rsa.h"

// Guards the entropy reader's stored sample.
CryptoMutex g_entropyLock;
// The generator pool every random byte comes from.
HmacDrbgPool g_drbgPool;
// The RSA object; its random adapter draws from g_drbgPool.
CryptoRsa g_rsa;
CryptoMutex g_apiLock;

namespace {

struct ModuleLoad {
    ModuleLoad() { onModuleLoaded(); }
    // Every object after this one is destroyed next: a later call must not
    // reach them.
    ~ModuleLoad() {
        onModuleUnloading();
        endModule(kModuleUnloaded);
    }
};

ModuleLoad g_moduleLoad;

}  // namespace
