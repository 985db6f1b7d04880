// The raw kernel call behind the POSIX random source. Tests stand in a
// call that returns short counts, is interrupted or fails, to reach the
// loop around it.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

using GetRandomCall = ssize_t (*)(void* buffer, size_t length, unsigned int flags);

// Test seam: when set, called in place of getrandom(2). Null in normal use;
// set it only while no thread draws.
extern GetRandomCall g_getRandomOverride;

}  // namespace platform
