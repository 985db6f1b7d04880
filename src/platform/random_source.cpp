#include "platform/random_source.h"

namespace platform {

namespace {

// Built on first use, so no other static object's start-up can find it
// empty.
RandomSourceOps& currentOps() {
    static RandomSourceOps ops = defaultRandomSourceOps();
    return ops;
}

}  // namespace

RandomStatus openRandomSource(RandomHandle* handle) { return currentOps().open(handle); }
RandomStatus fillRandom(RandomHandle handle, uint8_t* output, uint32_t length) {
    return currentOps().fill(handle, output, length);
}
RandomStatus closeRandomSource(RandomHandle handle) { return currentOps().close(handle); }
EntropyRead readEntropyOnce(uint8_t* output, uint32_t length) { return currentOps().readEntropy(output, length); }

RandomSourceOps& randomSourceOps() { return currentOps(); }

}  // namespace platform
