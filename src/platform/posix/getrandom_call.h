// The raw kernel call behind the POSIX random source. Tests stand in a
// call that returns short counts, is interrupted or fails, to reach the
// loop around it.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

using GetRandomCall = ssize_t (*)(void* buffer, size_t length, unsigned int flags);

// The call in use, getrandom(2) unless replaced; replace it only while no
// thread draws.
GetRandomCall& getRandomCall();

}  // namespace platform
