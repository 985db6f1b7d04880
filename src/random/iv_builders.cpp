#include "random/iv_builders.h"

#include "core/library_state.h"
#include "platform/clock.h"
#include "random/hmac_drbg_pool.h"
#include "tessarine.h"

std::atomic<uint64_t> g_aesCtrIvCounter{0};

namespace {

void storeLittleEndian(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint64_t nextAesCtrIvCounter() { return g_aesCtrIvCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t makeAesCtrIv(uint8_t* iv) {
    if (iv == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    int64_t seconds = platform::calendarTimeSeconds();
    uint8_t drawn[4] = {0, 0, 0, 0};
    if (uint32_t status = g_drbgPool.rand(drawn, sizeof drawn)) return passOnStatus(status);
    storeLittleEndian(iv, static_cast<uint64_t>(seconds) & 0xFFFFFFFFu, 4);
    for (int i = 0; i < 4; ++i) iv[4 + i] = drawn[i];
    storeLittleEndian(iv + 8, nextAesCtrIvCounter(), 8);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t makeAesGcmIv(uint8_t* iv) { return passOnStatus(g_drbgPool.rand(iv, 16)); }
