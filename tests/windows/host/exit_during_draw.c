/* Processes that exit while their threads are inside tessarine.dll must
 * end: the exit ends those threads wherever they are (inside a draw, a
 * restart of the library, the heap), and the library's detach
 * must not wait for any lock they held. A hang is rare, so the test runs
 * many exits, each in a child process of its own, a few children at a
 * time. A child signals an event as it calls ExitProcess: one that has not
 * ended 10 seconds later hangs. One that hangs, crashes, fails or never
 * gets to its exit fails the test.
 *
 *   exit_during_draw DLL               the test: runs the children
 *   exit_during_draw DLL --child       one child */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { kExits = 100, kAtOnce = 2, kExitLimitMs = 10000, kStartLimitMs = 120000 };
enum { kDrawThreads = 6, kRestartThreads = 2 };

typedef uint32_t (*RandFunction)(uint8_t *);
typedef uint32_t (*LifeFunction)(void);

static HMODULE g_module;
static volatile LONG g_draws, g_restarts;

static FARPROC exportOf(const char *name) {
    FARPROC function = GetProcAddress(g_module, name);
    if (function == NULL) {
        fprintf(stderr, "missing export %s\n", name);
        exit(4);
    }
    return function;
}

static DWORD WINAPI drawForever(LPVOID unused) {
    RandFunction randBytes = (RandFunction)(void *)exportOf("cryptoImpl_rand");
    uint8_t bytes[32];
    (void)unused;
    for (;;) {
        if (randBytes(bytes) == 0) InterlockedIncrement(&g_draws);
    }
    return 0;
}

static DWORD WINAPI restartForever(LPVOID unused) {
    LifeFunction shutdown = (LifeFunction)(void *)exportOf("cryptoImpl_shutdown");
    LifeFunction initialize = (LifeFunction)(void *)exportOf("cryptoImpl_initialize");
    (void)unused;
    for (;;) {
        if (shutdown() == 0 && initialize() == 0) InterlockedIncrement(&g_restarts);
        Sleep(1);
    }
    return 0;
}

static void exitEventName(char *name, size_t size, DWORD processId) {
    snprintf(name, size, "Local\\tessarine-exiting-%lu", (unsigned long)processId);
}

static int runChild(const char *path) {
    char name[64];
    HANDLE exiting;
    int i;
    exitEventName(name, sizeof name, GetCurrentProcessId());
    exiting = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (exiting == NULL) return 9;
    g_module = LoadLibraryA(path);
    if (g_module == NULL) return 3;
    for (i = 0; i < kDrawThreads + kRestartThreads; ++i) {
        if (CreateThread(NULL, 0, i < kDrawThreads ? drawForever : restartForever, NULL, 0, NULL) == NULL) return 6;
    }
    /* Every kind of call is under way when the exit comes. */
    while (g_draws < 1000 || g_restarts < 2) Sleep(1);
    SetEvent(exiting);
    ExitProcess(0);
}

typedef struct {
    HANDLE process;
    HANDLE exiting;
    ULONGLONG started;
    ULONGLONG exitSeen; /* 0 until the child signals its exit */
} Child;

/* Starts a child suspended, so its exit event exists before it runs. */
static int startChild(Child *child, const char *self, const char *path) {
    size_t size = strlen(self) + strlen(path) + 32;
    char *command = (char *)malloc(size);
    char name[64];
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    BOOL started;
    snprintf(command, size, "\"%s\" \"%s\" --child", self, path);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    started = CreateProcessA(NULL, command, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &startup, &process);
    free(command);
    if (!started) return 0;
    exitEventName(name, sizeof name, process.dwProcessId);
    child->exiting = CreateEventA(NULL, TRUE, FALSE, name);
    child->process = process.hProcess;
    child->started = GetTickCount64();
    child->exitSeen = 0;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return child->exiting != NULL;
}

static void closeChild(Child *child) {
    CloseHandle(child->process);
    CloseHandle(child->exiting);
}

int main(int argc, char **argv) {
    char self[MAX_PATH];
    Child children[kAtOnce];
    HANDLE processes[kAtOnce];
    int started = 0, hung = 0, failed = 0, slots = 0, i;
    if (argc == 3 && strcmp(argv[2], "--child") == 0) return runChild(argv[1]);
    if (argc != 2) return 2;
    if (GetModuleFileNameA(NULL, self, sizeof self) == 0) return 2;

    while (started < kExits || slots > 0) {
        ULONGLONG now;
        while (slots < kAtOnce && started < kExits) {
            if (!startChild(&children[slots++], self, argv[1])) return 7;
            ++started;
        }
        for (i = 0; i < slots; ++i) processes[i] = children[i].process;
        WaitForMultipleObjects((DWORD)slots, processes, FALSE, 100);
        now = GetTickCount64();
        for (i = slots - 1; i >= 0; --i) {
            Child *child = &children[i];
            DWORD code = 0;
            if (child->exitSeen == 0 && WaitForSingleObject(child->exiting, 0) == WAIT_OBJECT_0) child->exitSeen = now;
            if (WaitForSingleObject(child->process, 0) == WAIT_OBJECT_0) {
                GetExitCodeProcess(child->process, &code);
                if (code != 0) {
                    fprintf(stderr, "a child ended with 0x%lx\n", (unsigned long)code);
                    ++failed;
                }
            } else if (child->exitSeen != 0 && now - child->exitSeen > kExitLimitMs) {
                fprintf(stderr, "a child's exit hangs\n");
                TerminateProcess(child->process, 99);
                ++hung;
            } else if (child->exitSeen == 0 && now - child->started > kStartLimitMs) {
                fprintf(stderr, "a child never got to its exit\n");
                TerminateProcess(child->process, 98);
                ++failed;
            } else {
                continue;
            }
            closeChild(child);
            children[i] = children[--slots];
        }
    }
    printf("%d exits: %d hung, %d failed\n", kExits, hung, failed);
    return hung == 0 && failed == 0 ? 0 : 1;
}
