/* Load-to-ready of the shared library in a process of its own: dlopen until
 * cryptoImpl_isInitialized answers 1, the power-up tests included. Crypto++
 * is linked in, so it is loaded already, as in a host that has started.
 * Prints the nanoseconds taken; exits non-zero if the library is not ready.
 *   tessarine_load_probe LIBRARY_FILE */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

static int64_t nowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int64_t start = nowNs();
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    uint32_t (*isInitialized)(void) = (uint32_t(*)(void))dlsym(library, "cryptoImpl_isInitialized");
    if (isInitialized == NULL || isInitialized() != 1) return 1;
    const int64_t ready = nowNs();
    printf("%lld\n", (long long)(ready - start));
    dlclose(library);
    return 0;
}
