/* Loads each library file given, in order and all at once, and prints what
 * a host sees of the last one right after its load: cryptoImpl_isInitialized()
 * and the status of cryptoImpl_srandAuto, an export that checks the state,
 * as "<ready> <status>", then the address it was loaded at as "base 0x...".
 * Loading two copies of the DLL makes the second one load away from its
 * preferred base, so the loader relocates it. Exits 1 if a file does not
 * load.
 *   integrity_probe.exe LIBRARY_FILE...  */
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

typedef uint32_t (*StatusFunction)(void);

int main(int argc, char **argv) {
    HMODULE library = NULL;
    StatusFunction isInitialized, srandAuto;
    int i;
    if (argc < 2) return 2;
    for (i = 1; i < argc; ++i) {
        library = LoadLibraryA(argv[i]);
        if (library == NULL) {
            fprintf(stderr, "LoadLibrary(%s) failed: %lu\n", argv[i], (unsigned long)GetLastError());
            return 1;
        }
    }
    isInitialized = (StatusFunction)(void *)GetProcAddress(library, "cryptoImpl_isInitialized");
    srandAuto = (StatusFunction)(void *)GetProcAddress(library, "cryptoImpl_srandAuto");
    if (isInitialized == NULL || srandAuto == NULL) return 1;
    printf("%u %u\nbase 0x%llx\n", isInitialized(), srandAuto(), (unsigned long long)(uintptr_t)library);
    return 0;
}
