/* Loads tessarine.dll, calls every family of exports once and unloads it,
 * 200 times over: the process must keep exactly as many handles as before,
 * and its committed memory may grow by no more than kAllowedBytesPerCycle
 * a cycle: wine loses some of its own each time bcrypt.dll is unloaded with
 * the DLL, and a few Crypto++ singletons stay. Crypto++'s table of small
 * primes (about 7 KB, for RSA key generation and validation) would be the
 * most; the library frees it at unload. "--no-rsa" leaves the RSA
 * families out, to show what the rest leaves. The calls also include a key that fails to decode, so an
 * exception is thrown and caught inside the DLL each time, on the loading
 * thread and on a second thread that lives on until the DLL is unloaded.
 * Wine's GetProcessHandleCount answers 0, so the handles are counted in
 * the system's handle list.
 *
 *   load_cycles DLL [--no-rsa] */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "support/every_export.h"

enum { kWarmUpCycles = 10, kCycles = 200, kAllowedBytesPerCycle = 2048 };

typedef uint32_t (*StatusFunction)(void);
typedef uint32_t (*RandFunction)(uint8_t *);
typedef uint32_t (*Sha256Function)(const uint8_t *, uint32_t, uint8_t *);
typedef uint32_t (*LoadKeyFunction)(const uint8_t *, uint32_t, uint32_t, void **);

typedef struct {
    ULONG processId;
    UCHAR objectType;
    UCHAR flags;
    USHORT value;
    PVOID object;
    ULONG access;
} HandleEntry;

typedef struct {
    ULONG count;
    HandleEntry entries[1];
} HandleList;

typedef LONG(NTAPI *QuerySystemInformation)(ULONG, PVOID, ULONG, PULONG);

enum { kSystemHandleInformation = 16 };
static const LONG kInfoLengthMismatch = (LONG)0xC0000004;

static QuerySystemInformation g_query;
static HandleList *g_list;
static ULONG g_listSize = 1 << 16;

/* The handles this process holds, or -1. The list's buffer is kept, so
 * counting allocates nothing once it is large enough. */
static long handleCount(void) {
    ULONG needed = 0;
    LONG status;
    ULONG i;
    long count = 0;
    DWORD self = GetCurrentProcessId();
    for (;;) {
        if (g_list == NULL && (g_list = malloc(g_listSize)) == NULL) return -1;
        status = g_query(kSystemHandleInformation, g_list, g_listSize, &needed);
        if (status != kInfoLengthMismatch) break;
        free(g_list);
        g_list = NULL;
        g_listSize *= 2;
    }
    if (status != 0) return -1;
    for (i = 0; i < g_list->count; ++i) {
        if (g_list->entries[i].processId == self) ++count;
    }
    return count;
}

/* Private committed memory: the heaps and everything else allocated. */
static unsigned long long committedBytes(void) {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char *address = NULL;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        address = (const char *)region.BaseAddress + region.RegionSize;
    }
    return total;
}

static FARPROC exportOf(HMODULE module, const char *name) {
    FARPROC function = GetProcAddress(module, name);
    if (function == NULL) {
        printf("%s is not exported\n", name);
        exit(1);
    }
    return function;
}

static const uint8_t kNotAKey[8] = {0x30, 0x03, 0x02, 0x01, 0x00, 0xff, 0xff, 0xff};

typedef struct {
    LoadKeyFunction loadKey;
    uint32_t status;
    HANDLE called;
    HANDLE unloaded;
} OtherThread;

static DWORD WINAPI callThenWaitForUnload(LPVOID argument) {
    OtherThread *other = argument;
    void *key = NULL;
    other->status = other->loadKey(kNotAKey, sizeof kNotAKey, 0, &key);
    SetEvent(other->called);
    WaitForSingleObject(other->unloaded, INFINITE);
    return 0;
}

static void *lookUp(void *module, const char *name) { return (void *)GetProcAddress((HMODULE)module, name); }

static void cycle(const char *path, int withRsa) {
    EveryExport table;
    const char *failed;
    static const uint8_t kAbc[3] = {'a', 'b', 'c'};
    uint8_t bytes[32];
    void *key = NULL;
    OtherThread other;
    HANDLE thread;
    HMODULE module = LoadLibraryA(path);
    if (module == NULL) {
        printf("LoadLibrary failed: %lu\n", GetLastError());
        exit(1);
    }
    other.loadKey = (LoadKeyFunction)(void *)exportOf(module, "cryptoImpl_rsa_loadPrivateKeyBer");
    other.called = CreateEventA(NULL, TRUE, FALSE, NULL);
    other.unloaded = CreateEventA(NULL, TRUE, FALSE, NULL);
    thread = CreateThread(NULL, 0, callThenWaitForUnload, &other, 0, NULL);
    if (other.called == NULL || other.unloaded == NULL || thread == NULL) {
        printf("no event or thread\n");
        exit(1);
    }
    WaitForSingleObject(other.called, INFINITE);
    if (other.status != 50001 || ((StatusFunction)(void *)exportOf(module, "cryptoImpl_isInitialized"))() != 1 ||
        ((RandFunction)(void *)exportOf(module, "cryptoImpl_rand"))(bytes) != 0 ||
        ((Sha256Function)(void *)exportOf(module, "cryptoImpl_sha256"))(kAbc, 3, bytes) != 0 || bytes[0] != 0xba ||
        other.loadKey(kNotAKey, sizeof kNotAKey, 0, &key) != 50001) {
        printf("a call inside the cycle failed\n");
        exit(1);
    }
    failed = everyExportLookUp(&table, lookUp, module);
    if (failed == NULL) failed = withRsa ? everyExportOnce(&table) : everyExportOnceWithoutRsa(&table);
    if (failed != NULL) {
        printf("a call inside the cycle failed: %s\n", failed);
        exit(1);
    }
    if (!FreeLibrary(module) || GetModuleHandleA(path) != NULL) {
        printf("the DLL is still loaded after FreeLibrary\n");
        exit(1);
    }
    SetEvent(other.unloaded);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(other.called);
    CloseHandle(other.unloaded);
}

int main(int argc, char **argv) {
    long handlesBefore, handlesAfter;
    unsigned long long bytesBefore, bytesAfter, growth;
    int withRsa, i;
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--no-rsa") != 0)) return 2;
    withRsa = argc == 2;
    g_query = (QuerySystemInformation)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
    if (g_query == NULL || handleCount() < 0) {
        printf("the system handle list cannot be read\n");
        return 1;
    }
    /* The first loads bring in the system DLLs and warm the process's heaps. */
    for (i = 0; i < kWarmUpCycles; ++i) cycle(argv[1], withRsa);
    handlesBefore = handleCount();
    bytesBefore = committedBytes();
    for (i = 0; i < kCycles; ++i) cycle(argv[1], withRsa);
    handlesAfter = handleCount();
    bytesAfter = committedBytes();
    growth = bytesAfter > bytesBefore ? bytesAfter - bytesBefore : 0;
    printf("%d load/unload cycles%s: handles %ld -> %ld, committed memory %llu -> %llu KiB (%.2f KiB a cycle)\n",
           kCycles, withRsa ? "" : " without RSA", handlesBefore, handlesAfter, bytesBefore / 1024, bytesAfter / 1024,
           (double)growth / 1024 / kCycles);
    if (handlesAfter != handlesBefore) {
        printf("handles leaked\n");
        return 1;
    }
    if (growth > (unsigned long long)kAllowedBytesPerCycle * kCycles) {
        printf("committed memory grew by more than %d bytes a cycle\n", kAllowedBytesPerCycle);
        return 1;
    }
    return 0;
}
