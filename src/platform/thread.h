// Thread and process services: yielding, sleeping and identifiers.
#pragma once

#include <cstdint>

namespace platform {

// Gives up the rest of the calling thread's time slice.
void yieldThread();
void sleepMilliseconds(uint32_t milliseconds);
uint32_t currentProcessId();
uint32_t currentThreadId();

}  // namespace platform
