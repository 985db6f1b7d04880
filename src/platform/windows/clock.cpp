#include "platform/clock.h"

#include <windows.h>

#include <ctime>

namespace platform {

int64_t calendarTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

uint16_t calendarTimeMilliseconds() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    return now.wMilliseconds;
}

}  // namespace platform
