/* Loads the library file given and prints what a host sees right after the
 * load: cryptoImpl_isInitialized() and the status of cryptoImpl_srandAuto,
 * an export that checks the state (0 ready, 50005 uninitialised, 50100
 * disabled), as "<ready> <status>"; then "rand <status> <hex>", the status
 * of cryptoImpl_rand and the 32 bytes it wrote into a zeroed buffer. Exits
 * 1 if the file does not load. --lazy loads it with RTLD_LAZY, as a host
 * that asks for lazy binding does.
 *   integrity_probe [--lazy] LIBRARY_FILE */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    int mode = RTLD_NOW;
    if (argc == 3 && strcmp(argv[1], "--lazy") == 0) {
        mode = RTLD_LAZY;
        --argc;
        ++argv;
    }
    if (argc != 2) return 2;
    void* library = dlopen(argv[1], mode | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    uint32_t (*isInitialized)(void) = (uint32_t(*)(void))dlsym(library, "cryptoImpl_isInitialized");
    uint32_t (*srandAuto)(void) = (uint32_t(*)(void))dlsym(library, "cryptoImpl_srandAuto");
    uint32_t (*rand)(uint8_t*) = (uint32_t(*)(uint8_t*))dlsym(library, "cryptoImpl_rand");
    if (isInitialized == NULL || srandAuto == NULL || rand == NULL) return 1;
    printf("%u %u\n", isInitialized(), srandAuto());
    uint8_t bytes[32] = {0};
    printf("rand %u ", rand(bytes));
    for (size_t i = 0; i < sizeof bytes; ++i) printf("%02x", bytes[i]);
    printf("\n");
    dlclose(library);
    return 0;
}
