/* Calls every family of exports after the library's static objects are
 * destroyed at exit: an atexit handler registered before the library is
 * loaded runs after the library's destructors.
 *   late_call_host LIBRARY */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "support/late_calls.h"

static void *g_library;

static void *lookUp(const char *name) { return dlsym(g_library, name); }

static void callLate(void) {
    LateReport report;
    runLateCalls(&report, lookUp);
    fwrite(report.text, 1, report.used, stdout);
    printf("late calls: %s\n", report.mismatches == 0 ? "all answered" : "WRONG answers");
    fflush(stdout);
    if (report.mismatches != 0) _exit(1);
}

int main(int argc, char **argv) {
    uint32_t (*isInitialized)(void);
    if (argc != 2 || atexit(callLate) != 0) return 2;
    g_library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (g_library == NULL) return 3;
    isInitialized = (uint32_t(*)(void))lookUp("cryptoImpl_isInitialized");
    return isInitialized != NULL && isInitialized() == 1 ? 0 : 4;
}
