/* Loads late_caller.dll, then tessarine.dll, and exits: by returning from
 * main, or by ExitProcess while threads draw from and restart the library
 * (the exit ends them inside their calls). late_caller.dll's detach then
 * calls the library late.
 *   late_call_host LATE_CALLER_DLL TESSARINE_DLL return|threads */
#include <stdint.h>
#include <string.h>
#include <windows.h>

typedef uint32_t (*Status)(void);
typedef uint32_t (*Rand)(uint8_t *);

static HMODULE g_library;
static volatile LONG g_calls;

static DWORD WINAPI drawForever(LPVOID unused) {
    Rand randBytes = (Rand)(void *)GetProcAddress(g_library, "cryptoImpl_rand");
    uint8_t bytes[32];
    (void)unused;
    for (;;) {
        randBytes(bytes);
        InterlockedIncrement(&g_calls);
    }
    return 0;
}

static DWORD WINAPI restartForever(LPVOID unused) {
    Status shutdown = (Status)(void *)GetProcAddress(g_library, "cryptoImpl_shutdown");
    Status initialize = (Status)(void *)GetProcAddress(g_library, "cryptoImpl_initialize");
    (void)unused;
    for (;;) {
        shutdown();
        initialize();
        InterlockedIncrement(&g_calls);
    }
    return 0;
}

int main(int argc, char **argv) {
    HMODULE caller;
    void (*use)(HMODULE);
    int i;
    if (argc != 4) return 2;
    caller = LoadLibraryA(argv[1]);
    if (caller == NULL) return 3;
    g_library = LoadLibraryA(argv[2]);
    if (g_library == NULL) return 3;
    use = (void (*)(HMODULE))(void *)GetProcAddress(caller, "lateCallerUse");
    if (use == NULL) return 4;
    use(g_library);
    if (strcmp(argv[3], "return") == 0) return 0;
    for (i = 0; i < 8; ++i) {
        if (CreateThread(NULL, 0, i < 6 ? drawForever : restartForever, NULL, 0, NULL) == NULL) return 5;
    }
    while (g_calls < 2000) Sleep(1);
    ExitProcess(0);
}
