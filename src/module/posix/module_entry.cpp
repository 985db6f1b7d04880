// On POSIX systems no loader calls an entry point: the last static object
// calls DllMain as a Windows loader would, and the fork handlers keep the
// library usable in a forked child.
#include "module/module_entry.h"

#include "core/library_state.h"
#include "module/lifecycle.h"
#include "module/shared_objects.h"
#include "platform/posix/fork.h"
#include "random/entropy_reader.h"
#include "random/hmac_drbg_pool.h"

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
    g_drbgPool.forgetClaims();
    g_entropyLock.resetAfterFork();
    g_drbgPool.lock().resetAfterFork();
    g_apiLock.resetAfterFork();
    // The child would otherwise build the parent's next AES-CTR vectors:
    // within the same second they would differ only in their 4 random
    // bytes. A ready library has its pool running, and a draw takes no
    // lock. A child that cannot draw is disabled rather than left with the
    // parent's counter.
    if (g_libraryState.load(std::memory_order_relaxed) == kStateReady && seedAesCtrIvCounter() != CRYPTOIMPL_SUCCESS)
        g_libraryState.store(kStateDisabled, std::memory_order_relaxed);
}

}  // namespace

int DllMain(void*, uint32_t reason, void*) { return handleModuleEntry(reason, false); }

void onModuleLoaded() {
    platform::registerForkHandlers(lockAllBeforeFork, unlockAllAfterFork, resetInChildAfterFork);
    DllMain(nullptr, kDllProcessAttach, nullptr);
}

void onModuleUnloading() { DllMain(nullptr, kDllProcessDetach, nullptr); }
