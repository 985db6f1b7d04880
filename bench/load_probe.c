/* Load-to-ready of the shared library in a process of its own: loading
 * until cryptoImpl_isInitialized answers 1, the power-up tests included.
 * The library carries its own Crypto++, so the probe, like a host, loads
 * nothing ahead of it. Prints the nanoseconds taken;
 * exits non-zero if the library is not ready.
 *   tessarine_load_probe LIBRARY_FILE */
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32)
#include <windows.h>

static int64_t nowNs(void) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (int64_t)((double)count.QuadPart * 1e9 / (double)frequency.QuadPart);
}
#define OPEN_LIBRARY(path) ((void*)LoadLibraryA(path))
#define FIND_EXPORT(library, name) ((void*)GetProcAddress((HMODULE)(library), name))
#define CLOSE_LIBRARY(library) FreeLibrary((HMODULE)(library))
#else
#include <dlfcn.h>
#include <time.h>

static int64_t nowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}
#define OPEN_LIBRARY(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define FIND_EXPORT(library, name) dlsym(library, name)
#define CLOSE_LIBRARY(library) dlclose(library)
#endif

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int64_t start = nowNs();
    void* library = OPEN_LIBRARY(argv[1]);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    uint32_t (*isInitialized)(void) = (uint32_t(*)(void))FIND_EXPORT(library, "cryptoImpl_isInitialized");
    if (isInitialized == NULL || isInitialized() != 1) return 1;
    const int64_t ready = nowNs();
    printf("%lld\n", (long long)(ready - start));
    CLOSE_LIBRARY(library);
    return 0;
}
