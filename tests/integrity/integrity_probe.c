/* Loads the library file given and prints what a host sees right after the
 * load: cryptoImpl_isInitialized() and the status of cryptoImpl_srandAuto,
 * an export that checks the state (0 ready, 50005 uninitialised, 50100
 * disabled), as "<ready> <status>". Exits 1 if the file does not load.
 *   integrity_probe LIBRARY_FILE */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    uint32_t (*isInitialized)(void) = (uint32_t(*)(void))dlsym(library, "cryptoImpl_isInitialized");
    uint32_t (*srandAuto)(void) = (uint32_t(*)(void))dlsym(library, "cryptoImpl_srandAuto");
    if (isInitialized == NULL || srandAuto == NULL) return 1;
    printf("%u %u\n", isInitialized(), srandAuto());
    dlclose(library);
    return 0;
}
