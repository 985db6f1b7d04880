/* Loads libtessarine.so with dlopen, calls every family of exports once
 * and unloads it with dlclose, 200 times over: the process must keep
 * exactly as many open descriptors as before, and the heap in use
 * (mallinfo2) may grow by no more than kAllowedBytesPerCycle a cycle: a
 * few Crypto++ singletons that Crypto++ never frees. Its table of small
 * primes (about 7 KB, for RSA key generation and validation) would be
 * the most; the library frees it at unload. "--no-rsa" leaves the RSA
 * families out, to show what the rest leaves.
 *
 *   load_cycles LIBRARY [--no-rsa] */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include "support/every_export.h"

enum { kWarmUpCycles = 5, kCycles = 200, kAllowedBytesPerCycle = 384 };

static long openDescriptors(void) {
    DIR *directory = opendir("/proc/self/fd");
    long count = 0;
    if (directory == NULL) return -1;
    while (readdir(directory) != NULL) ++count;
    closedir(directory);
    return count;
}

static void *lookUp(void *module, const char *name) { return dlsym(module, name); }

/* 0, or 1 after printing what went wrong. */
static int cycle(const char *path, int withRsa) {
    EveryExport table;
    const char *failed;
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        printf("dlopen failed: %s\n", dlerror());
        return 1;
    }
    failed = everyExportLookUp(&table, lookUp, module);
    if (failed == NULL) failed = withRsa ? everyExportOnce(&table) : everyExportOnceWithoutRsa(&table);
    if (failed != NULL) {
        printf("a call inside the cycle failed: %s\n", failed);
        return 1;
    }
    if (dlclose(module) != 0) {
        printf("dlclose failed: %s\n", dlerror());
        return 1;
    }
    if (dlopen(path, RTLD_NOW | RTLD_NOLOAD) != NULL) {
        printf("the library is still loaded after dlclose\n");
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    long descriptorsBefore, descriptorsAfter;
    size_t bytesBefore, bytesAfter, growth;
    int withRsa, i;
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--no-rsa") != 0)) return 2;
    withRsa = argc == 2;
    for (i = 0; i < kWarmUpCycles; ++i) {
        if (cycle(argv[1], withRsa) != 0) return 1;
    }
    descriptorsBefore = openDescriptors();
    bytesBefore = mallinfo2().uordblks;
    for (i = 0; i < kCycles; ++i) {
        if (cycle(argv[1], withRsa) != 0) return 1;
    }
    descriptorsAfter = openDescriptors();
    bytesAfter = mallinfo2().uordblks;
    growth = bytesAfter > bytesBefore ? bytesAfter - bytesBefore : 0;
    printf("%d dlopen/dlclose cycles%s: descriptors %ld -> %ld, heap in use %zu -> %zu bytes (%.1f bytes a cycle)\n",
           kCycles, withRsa ? "" : " without RSA", descriptorsBefore, descriptorsAfter, bytesBefore, bytesAfter,
           (double)growth / kCycles);
    if (descriptorsBefore < 0 || descriptorsAfter != descriptorsBefore) {
        printf("descriptors leaked\n");
        return 1;
    }
    if (growth > (size_t)kAllowedBytesPerCycle * kCycles) {
        printf("the heap in use grew by more than %d bytes a cycle\n", kAllowedBytesPerCycle);
        return 1;
    }
    return 0;
}
