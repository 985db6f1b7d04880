// Interposes free() itself: the executable's definition takes precedence
// over the C library's for every caller, the library's objects, Crypto++
// and the C++ runtime included (the executable exports it, -rdynamic).
#include <malloc.h>

#include "wipe/free_probe.h"

extern "C" void __libc_free(void*);

extern "C" void free(void* block) {
    if (block != nullptr) freeprobe::inspectFreedBlock(block, malloc_usable_size(block));
    __libc_free(block);
}
