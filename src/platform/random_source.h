// The platform's random source, as an openable handle (one per generator)
// and as a one-shot read.
//
// Statuses follow the NT convention: zero or positive is success, negative
// is failure; the value is meant to be printed as 0x%08x.
#pragma once

#include <cstdint>

namespace platform {

using RandomStatus = int32_t;
// An opened source; 0 is the null handle, which every fill refuses.
using RandomHandle = uintptr_t;

constexpr RandomStatus kRandomOk = 0;
constexpr RandomStatus kRandomInvalidHandle = static_cast<RandomStatus>(0xC0000008u);

// Opens a handle into *handle. On failure *handle may keep its old value.
RandomStatus openRandomSource(RandomHandle* handle);
// Fills length bytes; the null handle fails with kRandomInvalidHandle.
RandomStatus fillRandom(RandomHandle handle, uint8_t* output, uint32_t length);
RandomStatus closeRandomSource(RandomHandle handle);
// The entropy reader's source: a context of its own, acquired for one read
// and released after it, so the caller can log a failed read before the
// release. 0 is the null context.
using EntropyContext = uintptr_t;

// False when the source could not be acquired.
bool acquireEntropySource(EntropyContext* context);
// False when the source did not fill the buffer.
bool readEntropySource(EntropyContext context, uint8_t* output, uint32_t length);
void releaseEntropySource(EntropyContext context);

// The operations above dispatch through this table so that tests can
// stand a failing source in for the kernel's.
struct RandomSourceOps {
    RandomStatus (*open)(RandomHandle* handle);
    RandomStatus (*fill)(RandomHandle handle, uint8_t* output, uint32_t length);
    RandomStatus (*close)(RandomHandle handle);
    bool (*acquireEntropy)(EntropyContext* context);
    bool (*readEntropy)(EntropyContext context, uint8_t* output, uint32_t length);
    void (*releaseEntropy)(EntropyContext context);
};

// The platform-backed table, in read-only memory.
const RandomSourceOps& defaultRandomSourceOps();

// Test seam: when set, the operations dispatch through this table instead.
// Null in normal use; set it only while no thread draws.
extern const RandomSourceOps* g_randomSourceOverride;

}  // namespace platform
