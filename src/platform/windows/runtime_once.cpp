// pthread_once for the C++ runtime inside the DLL, which links it with
// --wrap=pthread_once (libstdc++ runs its locale and static-guard set-up
// through it).
//
// winpthreads' own pthread_once registers a cleanup handler, and with it
// makes a record of the calling thread (a duplicated thread handle, an
// event and a TLS index) that it frees only when that thread ends while
// the module is loaded. The loading thread, which runs the locale set-up,
// usually outlives the module, so every load lost them. This one keeps
// nothing: the state word goes from not run to running to done, and a
// thread that finds it running yields until it is done.
//
// After a toolchain update, re-check (the runtime_replacements test does)
// that no winpthreads pthread_once is linked into the DLL, and that
// pthread_once_t is still a LONG whose initial value is PTHREAD_ONCE_INIT.
#include <pthread.h>
#include <windows.h>

namespace {

constexpr LONG kNotRun = PTHREAD_ONCE_INIT;
constexpr LONG kDone = 1;
constexpr LONG kRunning = 2;

// Reads the state with a full barrier (exchanging kNotRun for itself
// changes nothing).
LONG stateOf(pthread_once_t* once) { return InterlockedCompareExchange(once, kNotRun, kNotRun); }

}  // namespace

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void));

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void)) {
    if (stateOf(once) == kDone) return 0;
    if (InterlockedCompareExchange(once, kRunning, kNotRun) == kNotRun) {
        try {
            init();
        } catch (...) {
            // As with a thrown std::call_once: a later call runs it again.
            InterlockedExchange(once, kNotRun);
            throw;
        }
        InterlockedExchange(once, kDone);
        return 0;
    }
    while (stateOf(once) == kRunning) SwitchToThread();
    // Thrown by the thread that ran it: this caller runs it instead.
    return stateOf(once) == kDone ? 0 : __wrap_pthread_once(once, init);
}
