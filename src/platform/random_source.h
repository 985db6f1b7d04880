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
// Outcome of one one-shot read: the source could not be opened, or it was
// opened but did not fill the buffer.
enum class EntropyRead { kOk, kAcquireFailed, kReadFailed };

// One-shot read for the entropy reader, with a context of its own that is
// acquired and released around the read.
EntropyRead readEntropyOnce(uint8_t* output, uint32_t length);

// The operations above dispatch through this table so that tests can
// stand a failing source in for the kernel's.
struct RandomSourceOps {
    RandomStatus (*open)(RandomHandle* handle);
    RandomStatus (*fill)(RandomHandle handle, uint8_t* output, uint32_t length);
    RandomStatus (*close)(RandomHandle handle);
    EntropyRead (*readEntropy)(uint8_t* output, uint32_t length);
};

// The table in use; replace entries only while no thread draws.
RandomSourceOps& randomSourceOps();
// The platform-backed table.
const RandomSourceOps& defaultRandomSourceOps();

}  // namespace platform
