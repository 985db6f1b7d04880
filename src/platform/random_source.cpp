#include "platform/random_source.h"

namespace platform {

const RandomSourceOps* g_randomSourceOverride = nullptr;

namespace {

const RandomSourceOps& ops() {
    return g_randomSourceOverride != nullptr ? *g_randomSourceOverride : defaultRandomSourceOps();
}

}  // namespace

RandomStatus openRandomSource(RandomHandle* handle) { return ops().open(handle); }
RandomStatus fillRandom(RandomHandle handle, uint8_t* output, uint32_t length) {
    return ops().fill(handle, output, length);
}
RandomStatus closeRandomSource(RandomHandle handle) { return ops().close(handle); }

bool acquireEntropySource(EntropyContext* context) { return ops().acquireEntropy(context); }
bool readEntropySource(EntropyContext context, uint8_t* output, uint32_t length) {
    return ops().readEntropy(context, output, length);
}
void releaseEntropySource(EntropyContext context) { ops().releaseEntropy(context); }

}  // namespace platform
