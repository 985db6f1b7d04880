#include "platform/thread.h"

#include <windows.h>

namespace platform {

void yieldThread() { SwitchToThread(); }

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t currentProcessId() { return GetCurrentProcessId(); }

uint32_t currentThreadId() { return GetCurrentThreadId(); }

}  // namespace platform
