/* A DLL that signals an event from its own process-exit detach. A host
 * loads it before tessarine.dll, so the loader detaches it after the
 * library (the late_calls tests show that order): once the event is set,
 * the library's detach has ended, and whatever the exit still waits for
 * is the system's. It has no C runtime, so its detach runs nothing else
 * and takes no lock. */
#include <windows.h>

static HANDLE g_detached;

/* The event to set at the process exit's detach; the DLL keeps it open. */
__declspec(dllexport) void detachSignalArm(HANDLE event) { g_detached = event; }

BOOL WINAPI detachSignalEntry(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    if (reason == DLL_PROCESS_DETACH && reserved != NULL && g_detached != NULL) SetEvent(g_detached);
    return TRUE;
}
