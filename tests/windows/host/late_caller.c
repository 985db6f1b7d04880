/* A DLL that calls every family of tessarine.dll's exports from its own
 * DLL_PROCESS_DETACH at process exit. Loaded before tessarine.dll, it is
 * detached after it, so the calls come after the library's detach and
 * static destructors. Prints one line per call and a verdict, then sets
 * the event the host may have handed over: the calls are done. */
#include <windows.h>

#include "support/late_calls.h"

static HMODULE g_library;
static HANDLE g_done;

static void *lookUp(const char *name) { return (void *)GetProcAddress(g_library, name); }

static void writeOut(const char *text, size_t length) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)length, &written, NULL);
}

__declspec(dllexport) void lateCallerUse(HMODULE library) { g_library = library; }

__declspec(dllexport) void lateCallerSignal(HANDLE done) { g_done = done; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    static LateReport report;
    (void)instance;
    if (reason != DLL_PROCESS_DETACH || reserved == NULL || g_library == NULL) return TRUE;
    runLateCalls(&report, lookUp);
    writeOut(report.text, report.used);
    if (report.mismatches == 0) {
        writeOut("late calls: all answered\n", 25);
    } else {
        writeOut("late calls: WRONG answers\n", 26);
    }
    if (g_done != NULL) SetEvent(g_done);
    return TRUE;
}
