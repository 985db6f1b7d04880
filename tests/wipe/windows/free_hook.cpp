// The C runtime's free() lives in a DLL that cannot be interposed; the
// link instead sends every call to free() in the executable, from the
// library's objects, Crypto++ and the statically linked C++ runtime alike,
// here (-Wl,--wrap=free), and __real_free is the runtime's.
#include <malloc.h>

#include "wipe/free_probe.h"

extern "C" void __real_free(void*);
extern "C" void __wrap_free(void* block);

extern "C" void __wrap_free(void* block) {
    if (block != nullptr) freeprobe::inspectFreedBlock(block, _msize(block));
    __real_free(block);
}
