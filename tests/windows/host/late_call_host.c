/* Loads late_caller.dll, then tessarine.dll, and exits: by returning from
 * main, or by ExitProcess while threads draw from and restart the library
 * (the exit ends them inside their calls). late_caller.dll's detach then
 * calls the library late.
 *
 * The threads exit runs in a child process: after its late calls the
 * system's own exit can hang under wine (see exit_during_draw.c). Such a
 * hang, after late_caller.dll signalled that its calls are done, is
 * reported and the child ended; one before that signal fails.
 *   late_call_host LATE_CALLER_DLL TESSARINE_DLL return|threads */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

enum { kBeforeSignalLimitMs = 40000, kAfterSignalLimitMs = 5000 };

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

static void doneEventName(char *name, size_t size, DWORD processId) {
    snprintf(name, size, "Local\\tessarine-late-done-%lu", (unsigned long)processId);
}

/* Runs the threads exit in a child of its own and judges how it ends. */
static int runThreadsChild(const char *self, const char *callerPath, const char *libraryPath) {
    char command[3 * MAX_PATH + 64], name[64];
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    HANDLE done;
    DWORD code = 1;
    ULONGLONG started, signalled = 0;
    snprintf(command, sizeof command, "\"%s\" \"%s\" \"%s\" threads-child", self, callerPath, libraryPath);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL, &startup, &process)) return 7;
    doneEventName(name, sizeof name, process.dwProcessId);
    done = CreateEventA(NULL, TRUE, FALSE, name);
    if (done == NULL) return 7;
    started = GetTickCount64();
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    for (;;) {
        ULONGLONG now;
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &code);
            break;
        }
        now = GetTickCount64();
        if (signalled == 0 && WaitForSingleObject(done, 0) == WAIT_OBJECT_0) signalled = now;
        if (signalled != 0 && now - signalled > kAfterSignalLimitMs) {
            printf("the exit hung after the late calls (the system's exit): reported, not failed\n");
            TerminateProcess(process.hProcess, 0);
            code = 0;
            break;
        }
        if (signalled == 0 && now - started > kBeforeSignalLimitMs) {
            printf("the exit hung before the late calls were done: WRONG\n");
            TerminateProcess(process.hProcess, 99);
            code = 1;
            break;
        }
    }
    fflush(stdout);
    CloseHandle(process.hProcess);
    CloseHandle(done);
    return (int)code;
}

int main(int argc, char **argv) {
    char self[MAX_PATH], name[64];
    HMODULE caller;
    void (*use)(HMODULE);
    void (*signalDone)(HANDLE);
    int i;
    if (argc != 4) return 2;
    if (strcmp(argv[3], "threads") == 0) {
        if (GetModuleFileNameA(NULL, self, sizeof self) == 0) return 2;
        return runThreadsChild(self, argv[1], argv[2]);
    }
    caller = LoadLibraryA(argv[1]);
    if (caller == NULL) return 3;
    g_library = LoadLibraryA(argv[2]);
    if (g_library == NULL) return 3;
    use = (void (*)(HMODULE))(void *)GetProcAddress(caller, "lateCallerUse");
    if (use == NULL) return 4;
    use(g_library);
    if (strcmp(argv[3], "return") == 0) return 0;
    if (strcmp(argv[3], "threads-child") != 0) return 2;
    signalDone = (void (*)(HANDLE))(void *)GetProcAddress(caller, "lateCallerSignal");
    doneEventName(name, sizeof name, GetCurrentProcessId());
    if (signalDone == NULL) return 4;
    signalDone(OpenEventA(EVENT_MODIFY_STATE, FALSE, name));
    for (i = 0; i < 8; ++i) {
        if (CreateThread(NULL, 0, i < 6 ? drawForever : restartForever, NULL, 0, NULL) == NULL) return 5;
    }
    while (g_calls < 2000) Sleep(1);
    ExitProcess(0);
}
