#include "random/iv_builders.h"

#include <cryptopp/misc.h>

#include <cstring>

#include "core/library_state.h"
#include "core/sizes.h"
#include "platform/clock.h"
#include "random/hmac_drbg_pool.h"
#include "tessarine.h"

std::atomic<uint64_t> g_aesCtrIvCounter{0};

uint64_t nextAesCtrIvCounter() { return g_aesCtrIvCounter.fetch_add(1) + 1; }

uint32_t makeAesCtrIv(uint8_t* iv) {
    if (iv == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    int64_t seconds = platform::calendarTimeSeconds();
    uint8_t drawn[4] = {0, 0, 0, 0};
    if (uint32_t status = g_drbgPool.rand(drawn, sizeof drawn)) return passOnStatus(status);
    CryptoPP::PutWord(false, CryptoPP::LITTLE_ENDIAN_ORDER, iv, static_cast<uint32_t>(seconds));
    std::memcpy(iv + 4, drawn, sizeof drawn);
    CryptoPP::PutWord(false, CryptoPP::LITTLE_ENDIAN_ORDER, iv + 8, nextAesCtrIvCounter());
    return CRYPTOIMPL_SUCCESS;
}

uint32_t makeAesGcmIv(uint8_t* iv) { return passOnStatus(g_drbgPool.rand(iv, kAesIvSize)); }
