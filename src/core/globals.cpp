// The library's process-wide objects, defined in one translation unit so
// that C++ builds them in this order at load and destroys them in reverse
// at unload. The module entry runs after all of them are built and before
// any of them is destroyed.
#include "core/crypto_mutex.h"
#include "core/lifecycle.h"
#include "platform/fork.h"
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

// fork() copies only the calling thread. Taking every lock of the library
// first means no other thread is inside a locked step when the copy is
// made; the child then sets its locks up afresh (it cannot unlock what the
// parent's thread holds) and drops the slot claims of threads it does not
// have, so its draws, shutdown and exit cannot wait on them forever.
void lockAllBeforeFork() {
    g_apiLock.lock();
    g_drbgPool.lock().lock();
    g_entropyLock.lock();
}

void unlockAllAfterFork() {
    g_entropyLock.unlock();
    g_drbgPool.lock().unlock();
    g_apiLock.unlock();
}

void resetInChildAfterFork() {
    g_drbgPool.forgetClaimsAfterFork();
    g_entropyLock.resetAfterFork();
    g_drbgPool.lock().resetAfterFork();
    g_apiLock.resetAfterFork();
}

struct ForkHandlers {
    ForkHandlers() { platform::registerForkHandlers(lockAllBeforeFork, unlockAllAfterFork, resetInChildAfterFork); }
};

ForkHandlers g_forkHandlers;

struct ModuleEntry {
    ModuleEntry() { DllMain(nullptr, kDllProcessAttach, nullptr); }
    ~ModuleEntry() { DllMain(nullptr, kDllProcessDetach, nullptr); }
};

ModuleEntry g_moduleEntry;

}  // namespace
