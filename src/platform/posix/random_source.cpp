#include "platform/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

#include "platform/posix/getrandom_call.h"

namespace platform {

GetRandomCall g_getRandomOverride = nullptr;

namespace {

constexpr RandomHandle kOpenHandle = 1;

// A failure status made from an errno value.
RandomStatus randomStatusFromErrno(int error) {
    return static_cast<RandomStatus>(0xC0000000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

// getrandom may return short counts (large requests, signals): loop.
bool getRandomBytes(uint8_t* output, size_t length, int* error) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = g_getRandomOverride != nullptr ? g_getRandomOverride(output + done, length - done, 0)
                                                     : ::getrandom(output + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (got == 0) {  // never for a non-empty request; a source that does would loop forever
            *error = EIO;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

RandomStatus kernelOpen(RandomHandle* handle) {
    *handle = kOpenHandle;
    return kRandomOk;
}

RandomStatus kernelFill(RandomHandle handle, uint8_t* output, uint32_t length) {
    if (handle == 0) return kRandomInvalidHandle;
    int error = 0;
    return getRandomBytes(output, length, &error) ? kRandomOk : randomStatusFromErrno(error);
}

RandomStatus kernelClose(RandomHandle handle) { return handle == 0 ? kRandomInvalidHandle : kRandomOk; }

// The kernel's source needs no context: acquiring always succeeds.
bool kernelAcquireEntropy(EntropyContext* context) {
    *context = kOpenHandle;
    return true;
}

bool kernelReadEntropy(EntropyContext, uint8_t* output, uint32_t length) {
    int error = 0;
    return getRandomBytes(output, length, &error);
}

void kernelReleaseEntropy(EntropyContext) {}

const RandomSourceOps kKernelOps{kernelOpen,           kernelFill,        kernelClose,
                                 kernelAcquireEntropy, kernelReadEntropy, kernelReleaseEntropy};

}  // namespace

const RandomSourceOps& defaultRandomSourceOps() { return kKernelOps; }

}  // namespace platform
