// The C++ runtime's per-thread exception state (the ABI's
// __cxa_get_globals), kept in fiber-local storage.
//
// libstdc++ keeps it in a thread_local, which this toolchain emulates with
// a winpthreads key: the key table's lock makes two semaphores, and every
// thread that throws gets a winpthreads record with a thread handle, an
// event and a TLS index. winpthreads frees a record only when its thread
// ends while the module is loaded, and the rest never, so each load and
// unload lost them. A fiber-local slot gives each thread its block, the
// system calls freeBlock when the thread ends, and FlsFree frees the slot
// and every thread's block at once. Defining the two functions here keeps
// libstdc++'s own out of the link.
//
// The system also calls freeBlock for the thread that exits the process,
// after the exit has ended every other thread wherever it was, perhaps
// inside the heap with its lock held. There it frees nothing: the process
// is going away. ntdll's RtlDllShutdownInProgress tells that case apart
// (ntdll sets it before it runs the exiting thread's fiber-local callbacks
// and the DLLs' detach; checked under wine).
//
// After a toolchain update, re-check (the runtime_replacements test does)
// that these two, not libstdc++'s eh_globals.o, are what the DLL holds,
// that __cxa_eh_globals still has this layout, and that __gnu_cxx::__freeres
// still frees the emergency pool.
#include "platform/windows/exception_runtime.h"

#include <cxxabi.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

// ntdll's: true once the process has begun to exit.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress();

// Frees libstdc++'s emergency exception pool, which it allocates at load
// and never frees; libstdc++ defines it for leak checkers.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace __cxxabiv1 {

// The ABI's per-thread exception globals.
struct __cxa_eh_globals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};

}  // namespace __cxxabiv1

namespace {

using __cxxabiv1::__cxa_eh_globals;

std::atomic<DWORD> g_slot{FLS_OUT_OF_INDEXES};
std::atomic<bool> g_released{false};
__cxa_eh_globals g_afterRelease;

void WINAPI freeBlock(void* block) {
    if (RtlDllShutdownInProgress()) return;
    HeapFree(GetProcessHeap(), 0, block);
}

// As libstdc++'s thread_local would, gives up when the system has no slot
// or no memory.
DWORD slot() {
    DWORD current = g_slot.load(std::memory_order_acquire);
    if (current != FLS_OUT_OF_INDEXES) return current;
    DWORD mine = FlsAlloc(freeBlock);
    if (mine == FLS_OUT_OF_INDEXES) std::abort();
    if (!g_slot.compare_exchange_strong(current, mine, std::memory_order_acq_rel)) {
        FlsFree(mine);
        return current;
    }
    return mine;
}

__cxa_eh_globals* threadGlobals() {
    if (g_released.load(std::memory_order_acquire)) return &g_afterRelease;
    DWORD index = slot();
    auto* globals = static_cast<__cxa_eh_globals*>(FlsGetValue(index));
    if (globals == nullptr) {
        globals = static_cast<__cxa_eh_globals*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *globals));
        if (globals == nullptr || !FlsSetValue(index, globals)) std::abort();
    }
    return globals;
}

}  // namespace

namespace __cxxabiv1 {

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept { return threadGlobals(); }

extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept { return threadGlobals(); }

}  // namespace __cxxabiv1

namespace platform {

void releaseExceptionRuntime() {
    g_released.store(true, std::memory_order_release);
    DWORD index = g_slot.exchange(FLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
    if (index != FLS_OUT_OF_INDEXES) FlsFree(index);
    __gnu_cxx::__freeres();
}

}  // namespace platform
