/* A process that exits while its threads are drawing random bytes from
 * tessarine.dll must end: the exit kills those threads inside their draws,
 * and the library's detach must not wait for them. CTest's timeout turns a
 * hang into a failure; a crash on the way out fails it too. */
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

typedef uint32_t (*RandFunction)(uint8_t *);

static RandFunction g_rand;
static volatile LONG g_draws;

static DWORD WINAPI drawForever(LPVOID unused) {
    uint8_t bytes[32];
    (void)unused;
    for (;;) {
        if (g_rand(bytes) == 0) InterlockedIncrement(&g_draws);
    }
    return 0;
}

int main(int argc, char **argv) {
    HMODULE module;
    int i;
    if (argc != 2) return 2;
    module = LoadLibraryA(argv[1]);
    if (module == NULL) return 3;
    g_rand = (RandFunction)(void *)GetProcAddress(module, "cryptoImpl_rand");
    if (g_rand == NULL) return 4;
    /* More threads than the pool's four generators, so draws are always
     * under way and some threads wait for a slot. */
    for (i = 0; i < 12; ++i) {
        if (CreateThread(NULL, 0, drawForever, NULL, 0, NULL) == NULL) return 5;
    }
    while (g_draws < 10000) Sleep(1);
    printf("exiting after %ld draws\n", (long)g_draws);
    fflush(stdout);
    ExitProcess(0);
}
