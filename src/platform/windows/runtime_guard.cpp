// The guards of function-local statics (the ABI's __cxa_guard_*), on one
// slim reader/writer lock and condition variable.
//
// libstdc++'s own wait, when a thread finds another initialising the same
// static, goes through a winpthreads condition variable, which makes two
// semaphores and a record of the waiting thread (a thread handle, an event
// and a TLS index) that outlive an unload. A slim lock and a condition
// variable hold no kernel object and need no clean-up. Defining the three
// functions here keeps libstdc++'s own out of the link.
//
// Layout as libstdc++'s: the first byte is set once the static is built,
// the second while a thread builds it. Bytes 4 to 7 name that thread: a
// static whose initialiser reaches itself again on the same thread would
// otherwise wait for itself forever (so would libstdc++'s threaded guards;
// only its single-threaded ones throw). This ends the process with a
// message instead; throwing libstdc++'s error would link its guards back
// in.
//
// After a toolchain update, re-check (the runtime_replacements and
// static_guards tests do) that these three, not libstdc++'s guard.o, are
// what the DLL holds, and that the compiler still tests the first byte
// inline and calls these for the rest.
#include <cxxabi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

static_assert(sizeof(__cxxabiv1::__guard) >= 8, "the guard holds the building thread's id");

SRWLOCK g_guardLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_guardChanged = CONDITION_VARIABLE_INIT;

char* doneByte(__cxxabiv1::__guard* guard) { return reinterpret_cast<char*>(guard); }
char* busyByte(__cxxabiv1::__guard* guard) { return reinterpret_cast<char*>(guard) + 1; }

DWORD builderOf(__cxxabiv1::__guard* guard) {
    DWORD builder;
    std::memcpy(&builder, reinterpret_cast<char*>(guard) + 4, sizeof builder);
    return builder;
}

void setBuilder(__cxxabiv1::__guard* guard, DWORD builder) {
    std::memcpy(reinterpret_cast<char*>(guard) + 4, &builder, sizeof builder);
}

[[noreturn]] void recursiveInitialisation() {
    std::fputs("recursive initialisation of a function-local static\n", stderr);
    std::abort();
}

}  // namespace

namespace __cxxabiv1 {

extern "C" int __cxa_guard_acquire(__guard* guard) {
    if (__atomic_load_n(doneByte(guard), __ATOMIC_ACQUIRE) != 0) return 0;
    AcquireSRWLockExclusive(&g_guardLock);
    for (;;) {
        if (*doneByte(guard) != 0) {
            ReleaseSRWLockExclusive(&g_guardLock);
            return 0;
        }
        if (*busyByte(guard) == 0) {
            *busyByte(guard) = 1;
            setBuilder(guard, GetCurrentThreadId());
            ReleaseSRWLockExclusive(&g_guardLock);
            return 1;
        }
        if (builderOf(guard) == GetCurrentThreadId()) {
            ReleaseSRWLockExclusive(&g_guardLock);
            recursiveInitialisation();
        }
        SleepConditionVariableSRW(&g_guardChanged, &g_guardLock, INFINITE, 0);
    }
}

extern "C" void __cxa_guard_release(__guard* guard) noexcept {
    AcquireSRWLockExclusive(&g_guardLock);
    *busyByte(guard) = 0;
    setBuilder(guard, 0);
    __atomic_store_n(doneByte(guard), 1, __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&g_guardLock);
    WakeAllConditionVariable(&g_guardChanged);
}

// The initialiser threw: the next caller tries again.
extern "C" void __cxa_guard_abort(__guard* guard) noexcept {
    AcquireSRWLockExclusive(&g_guardLock);
    *busyByte(guard) = 0;
    setBuilder(guard, 0);
    ReleaseSRWLockExclusive(&g_guardLock);
    WakeAllConditionVariable(&g_guardChanged);
}

}  // namespace __cxxabiv1
