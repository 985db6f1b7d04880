#include "platform/clock.h"

#include <time.h>

namespace platform {

int64_t calendarTimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

uint16_t calendarTimeMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint16_t>(now.tv_nsec / 1000000L);
}

}  // namespace platform
