/* Processes that exit while their threads are inside tessarine.dll must
 * get through the library's detach: the exit ends those threads wherever
 * they are (inside a draw, a signature, a restart of the library, the
 * heap), and the detach must not wait for any lock they held. A hang is
 * rare, so the test runs many exits, each in a child process of its own, a
 * few children at a time.
 *
 * Each child loads detach_signal.dll before the library, so that DLL is
 * detached after it and signals once the library's detach has ended. A
 * child signals an event as it calls ExitProcess. One whose detach signal
 * has not come 10 seconds later hangs inside the library's detach (or
 * before it) and fails the test. One that hangs after the signal hangs in
 * the system's own exit (wine's msvcrt, below): it is counted and
 * reported, not failed. A child that crashes, fails or never gets to its
 * exit fails the test.
 *
 * The control arms run children without the library, the same way: what
 * the system's exit does on its own. "--control" churns malloc and free on
 * 16 threads; "--control-crypto=DLL" loads exit_control.dll, which signs
 * with Crypto++ on 12 threads.
 *
 *   exit_during_draw SIGNAL_DLL ARM [EXITS [AT_ONCE]]   the test
 *   exit_during_draw SIGNAL_DLL ARM --child             one child
 * where ARM is the path of tessarine.dll or a control arm. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { kExits = 100, kAtOnce = 2, kDetachLimitMs = 10000, kAfterDetachLimitMs = 5000, kStartLimitMs = 120000 };
enum { kDrawThreads = 6, kRestartThreads = 2, kSignThreads = 4, kChurnThreads = 16 };

typedef struct cryptoImpl_RsaKey RsaKey;
typedef uint32_t (*RandFunction)(uint8_t *);
typedef uint32_t (*LifeFunction)(void);
typedef uint32_t (*GenerateFunction)(RsaKey **, uint32_t);
typedef uint32_t (*SignFunction)(RsaKey *, const uint8_t *, uint32_t, uint8_t **, uint32_t *);
typedef uint32_t (*FreeFunction)(void *);

static const char kControlCrypto[] = "--control-crypto=";

static HMODULE g_module;
static RsaKey *g_key;
static volatile LONG g_draws, g_restarts, g_signatures, g_churns;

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

static DWORD WINAPI signForever(LPVOID unused) {
    static const uint8_t kMessage[5] = {'h', 'e', 'l', 'l', 'o'};
    SignFunction sign = (SignFunction)(void *)exportOf("cryptoImpl_rsa_sign");
    FreeFunction release = (FreeFunction)(void *)exportOf("cryptoImpl_free");
    (void)unused;
    for (;;) {
        uint8_t *signature = NULL;
        uint32_t length = 0;
        if (sign(g_key, kMessage, sizeof kMessage, &signature, &length) == 0) {
            InterlockedIncrement(&g_signatures);
            release(signature);
        }
    }
    return 0;
}

static DWORD WINAPI churnForever(LPVOID unused) {
    (void)unused;
    for (size_t size = 16;; size = size * 7 % 4093 + 16) {
        void *block = malloc(size);
        if (block != NULL) memset(block, 0x5A, size);
        free(block);
        InterlockedIncrement(&g_churns);
    }
    return 0;
}

static void eventName(char *name, size_t size, const char *what, DWORD processId) {
    snprintf(name, size, "Local\\tessarine-%s-%lu", what, (unsigned long)processId);
}

static int startThreads(LPTHREAD_START_ROUTINE routine, int count) {
    int i;
    for (i = 0; i < count; ++i) {
        if (CreateThread(NULL, 0, routine, NULL, 0, NULL) == NULL) return 0;
    }
    return 1;
}

static int runChild(const char *signalPath, const char *path) {
    char name[64];
    HANDLE exiting, detached;
    HMODULE signal;
    void (*arm)(HANDLE);
    eventName(name, sizeof name, "exiting", GetCurrentProcessId());
    exiting = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    eventName(name, sizeof name, "detached", GetCurrentProcessId());
    detached = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (exiting == NULL || detached == NULL) return 9;
    /* Loaded first, so detached after the library. */
    signal = LoadLibraryA(signalPath);
    if (signal == NULL) return 3;
    arm = (void (*)(HANDLE))(void *)GetProcAddress(signal, "detachSignalArm");
    if (arm == NULL) return 4;
    arm(detached);

    if (strcmp(path, "--control") == 0) {
        if (!startThreads(churnForever, kChurnThreads)) return 6;
        while (g_churns < 100000) Sleep(1);
    } else if (strncmp(path, kControlCrypto, strlen(kControlCrypto)) == 0) {
        HMODULE control = LoadLibraryA(path + strlen(kControlCrypto));
        int (*start)(int);
        long (*signatures)(void);
        if (control == NULL) return 3;
        start = (int (*)(int))(void *)GetProcAddress(control, "exitControlStart");
        signatures = (long (*)(void))(void *)GetProcAddress(control, "exitControlSignatures");
        if (start == NULL || signatures == NULL) return 4;
        if (!start(kDrawThreads + kRestartThreads + kSignThreads)) return 6;
        while (signatures() < 2 * (kDrawThreads + kRestartThreads + kSignThreads)) Sleep(1);
    } else {
        g_module = LoadLibraryA(path);
        if (g_module == NULL) return 3;
        if (((GenerateFunction)(void *)exportOf("cryptoImpl_rsa_generatePrivateKey"))(&g_key, 2048) != 0) return 5;
        if (!startThreads(drawForever, kDrawThreads) || !startThreads(restartForever, kRestartThreads) ||
            !startThreads(signForever, kSignThreads))
            return 6;
        /* Every kind of call is under way when the exit comes. */
        while (g_draws < 1000 || g_restarts < 2 || g_signatures < 2 * kSignThreads) Sleep(1);
    }
    SetEvent(exiting);
    ExitProcess(0);
}

typedef struct {
    HANDLE process;
    HANDLE exiting;
    HANDLE detached;
    ULONGLONG started;
    ULONGLONG exitSeen;     /* 0 until the child signals its exit */
    ULONGLONG detachedSeen; /* 0 until its detach signal comes */
} Child;

/* Starts a child suspended, so its events exist before it runs. */
static int startChild(Child *child, const char *self, const char *signalPath, const char *path) {
    size_t size = strlen(self) + strlen(signalPath) + strlen(path) + 32;
    char *command = (char *)malloc(size);
    char name[64];
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    BOOL started;
    if (command == NULL) return 0;
    snprintf(command, size, "\"%s\" \"%s\" \"%s\" --child", self, signalPath, path);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    started = CreateProcessA(NULL, command, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &startup, &process);
    free(command);
    if (!started) return 0;
    eventName(name, sizeof name, "exiting", process.dwProcessId);
    child->exiting = CreateEventA(NULL, TRUE, FALSE, name);
    eventName(name, sizeof name, "detached", process.dwProcessId);
    child->detached = CreateEventA(NULL, TRUE, FALSE, name);
    child->process = process.hProcess;
    child->started = GetTickCount64();
    child->exitSeen = 0;
    child->detachedSeen = 0;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return child->exiting != NULL && child->detached != NULL;
}

static void closeChild(Child *child) {
    CloseHandle(child->process);
    CloseHandle(child->exiting);
    CloseHandle(child->detached);
}

static int isSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

int main(int argc, char **argv) {
    char self[MAX_PATH];
    Child children[16];
    HANDLE processes[16];
    int exits = kExits, atOnce = kAtOnce;
    int started = 0, hungInside = 0, hungAfter = 0, failed = 0, slots = 0, i;
    if (argc == 4 && strcmp(argv[3], "--child") == 0) return runChild(argv[1], argv[2]);
    if (argc < 3 || argc > 5) return 2;
    if (argc >= 4) exits = atoi(argv[3]);
    if (argc == 5) atOnce = atoi(argv[4]);
    if (exits < 1 || atOnce < 1 || atOnce > 16) return 2;
    if (GetModuleFileNameA(NULL, self, sizeof self) == 0) return 2;

    while (started < exits || slots > 0) {
        ULONGLONG now;
        while (slots < atOnce && started < exits) {
            if (!startChild(&children[slots++], self, argv[1], argv[2])) return 7;
            ++started;
        }
        for (i = 0; i < slots; ++i) processes[i] = children[i].process;
        WaitForMultipleObjects((DWORD)slots, processes, FALSE, 100);
        now = GetTickCount64();
        for (i = slots - 1; i >= 0; --i) {
            Child *child = &children[i];
            DWORD code = 0;
            if (child->exitSeen == 0 && isSet(child->exiting)) child->exitSeen = now;
            if (child->detachedSeen == 0 && isSet(child->detached)) child->detachedSeen = now;
            if (WaitForSingleObject(child->process, 0) == WAIT_OBJECT_0) {
                GetExitCodeProcess(child->process, &code);
                if (code != 0) {
                    fprintf(stderr, "a child ended with 0x%lx\n", (unsigned long)code);
                    ++failed;
                } else if (!isSet(child->detached)) {
                    fprintf(stderr, "a child exited without its detach signal\n");
                    ++failed;
                }
            } else if (child->detachedSeen != 0 && now - child->detachedSeen > kAfterDetachLimitMs) {
                TerminateProcess(child->process, 99);
                ++hungAfter;
            } else if (child->exitSeen != 0 && child->detachedSeen == 0 && now - child->exitSeen > kDetachLimitMs) {
                fprintf(stderr, "a child's exit hangs before its detach signal\n");
                TerminateProcess(child->process, 99);
                ++hungInside;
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
    printf("%d exits%s: %d hung before the detach signal, %d hung after it (the system's exit), %d failed\n", exits,
           strcmp(argv[2], "--control") == 0 ? " without the library, churning malloc"
           : strncmp(argv[2], kControlCrypto, strlen(kControlCrypto)) == 0
               ? " without the library, signing with Crypto++"
               : " with the library",
           hungInside, hungAfter, failed);
    return hungInside == 0 && failed == 0 ? 0 : 1;
}
