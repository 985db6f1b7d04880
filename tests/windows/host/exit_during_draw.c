/* Processes that exit while their threads are inside tessarine.dll must
 * end: the exit ends those threads wherever they are (inside a draw, a
 * signature, a restart of the library, the heap), and the library's detach
 * must not wait for any lock they held. A hang is rare, so the test runs
 * many exits, each in a child process of its own, a few children at a
 * time. A child signals an event as it calls ExitProcess: one that has not
 * ended 10 seconds later hangs. One that hangs, crashes, fails or never
 * gets to its exit fails the test.
 *
 *   exit_during_draw DLL               the test: runs the children
 *   exit_during_draw DLL --child HEX   one child: HEX is a private key */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { kExits = 100, kAtOnce = 4, kExitLimitMs = 10000, kStartLimitMs = 120000 };
enum { kDrawThreads = 10, kSignThreads = 4, kRestartThreads = 2 };

typedef struct cryptoImpl_RsaKey cryptoImpl_RsaKey;
typedef uint32_t (*RandFunction)(uint8_t *);
typedef uint32_t (*LifeFunction)(void);
typedef uint32_t (*FreeFunction)(void *);
typedef uint32_t (*GenerateFunction)(cryptoImpl_RsaKey **, uint32_t);
typedef uint32_t (*SaveFunction)(uint8_t **, uint32_t *, uint32_t, cryptoImpl_RsaKey *);
typedef uint32_t (*LoadFunction)(const uint8_t *, uint32_t, uint32_t, cryptoImpl_RsaKey **);
typedef uint32_t (*SignFunction)(cryptoImpl_RsaKey *, const uint8_t *, uint32_t, uint8_t **, uint32_t *);

static HMODULE g_module;
static cryptoImpl_RsaKey *g_key;
static volatile LONG g_draws, g_signatures, g_restarts;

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

static DWORD WINAPI signForever(LPVOID unused) {
    SignFunction sign = (SignFunction)(void *)exportOf("cryptoImpl_rsa_sign");
    FreeFunction release = (FreeFunction)(void *)exportOf("cryptoImpl_free");
    static const uint8_t message[] = "exit while signing";
    (void)unused;
    for (;;) {
        uint8_t *signature = NULL;
        uint32_t length = 0;
        /* 50005 while a restart has the library shut down. */
        if (sign(g_key, message, sizeof message, &signature, &length) == 0) {
            release(signature);
            InterlockedIncrement(&g_signatures);
        }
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

static int runChild(const char *path, const char *keyHex) {
    char name[64];
    HANDLE exiting;
    LoadFunction load;
    int i;
    exitEventName(name, sizeof name, GetCurrentProcessId());
    exiting = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (exiting == NULL) return 9;
    g_module = LoadLibraryA(path);
    if (g_module == NULL) return 3;
    load = (LoadFunction)(void *)exportOf("cryptoImpl_rsa_loadPrivateKeyBer");
    if (load((const uint8_t *)keyHex, (uint32_t)strlen(keyHex), 1, &g_key) != 0) return 5;
    for (i = 0; i < kDrawThreads + kSignThreads + kRestartThreads; ++i) {
        LPTHREAD_START_ROUTINE body = i < kDrawThreads                  ? drawForever
                                      : i < kDrawThreads + kSignThreads ? signForever
                                                                        : restartForever;
        if (CreateThread(NULL, 0, body, NULL, 0, NULL) == NULL) return 6;
    }
    /* Every kind of call is under way when the exit comes. */
    while (g_draws < 1000 || g_signatures < 4 || g_restarts < 2) Sleep(1);
    SetEvent(exiting);
    ExitProcess(0);
}

/* The key every child signs with, as hexadecimal DER text; made once, so
 * the children spend their time in the calls the exit interrupts. */
static char *makeKeyHex(const char *path) {
    GenerateFunction generate;
    SaveFunction save;
    FreeFunction release;
    cryptoImpl_RsaKey *key = NULL;
    uint8_t *text = NULL;
    uint32_t length = 0;
    char *copy;
    g_module = LoadLibraryA(path);
    if (g_module == NULL) return NULL;
    generate = (GenerateFunction)(void *)exportOf("cryptoImpl_rsa_generatePrivateKey");
    save = (SaveFunction)(void *)exportOf("cryptoImpl_rsa_savePrivateKeyDer");
    release = (FreeFunction)(void *)exportOf("cryptoImpl_freeSecure");
    if (generate(&key, 2048) != 0 || save(&text, &length, 1, key) != 0) return NULL;
    copy = (char *)malloc(length + 1);
    memcpy(copy, text, length);
    copy[length] = '\0';
    ((uint32_t(*)(void *, uint32_t))(void *)release)(text, length);
    FreeLibrary(g_module);
    return copy;
}

typedef struct {
    HANDLE process;
    HANDLE exiting;
    ULONGLONG started;
    ULONGLONG exitSeen; /* 0 until the child signals its exit */
} Child;

/* Starts a child suspended, so its exit event exists before it runs. */
static int startChild(Child *child, const char *self, const char *path, const char *keyHex) {
    size_t size = strlen(self) + strlen(path) + strlen(keyHex) + 32;
    char *command = (char *)malloc(size);
    char name[64];
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    BOOL started;
    snprintf(command, size, "\"%s\" \"%s\" --child %s", self, path, keyHex);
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
    char *keyHex;
    Child children[kAtOnce];
    HANDLE processes[kAtOnce];
    int started = 0, hung = 0, failed = 0, slots = 0, i;
    if (argc == 4 && strcmp(argv[2], "--child") == 0) return runChild(argv[1], argv[3]);
    if (argc != 2) return 2;
    if (GetModuleFileNameA(NULL, self, sizeof self) == 0) return 2;
    keyHex = makeKeyHex(argv[1]);
    if (keyHex == NULL) return 3;

    while (started < kExits || slots > 0) {
        ULONGLONG now;
        while (slots < kAtOnce && started < kExits) {
            if (!startChild(&children[slots++], self, argv[1], keyHex)) return 7;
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
