// Calendar time.
#pragma once

#include <cstdint>

namespace platform {

// Seconds since 1970-01-01 00:00 UTC.
int64_t calendarTimeSeconds();
// The millisecond field (0 to 999) of the current calendar time.
uint16_t calendarTimeMilliseconds();

}  // namespace platform
