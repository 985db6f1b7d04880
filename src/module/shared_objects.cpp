#include "module/shared_objects.h"

#include <cryptopp/misc.h>

#include "core/logger.h"
#include "random/hmac_drbg_pool.h"
#include "random/iv_builders.h"
#include "rsa/crypto_rsa.h"
#include "tessarine.h"

uint32_t seedAesCtrIvCounter() {
    uint8_t seed[8] = {0};
    if (uint32_t status = g_drbgPool.rand(seed, sizeof seed)) return status;
    g_aesCtrIvCounter.store(CryptoPP::GetWord<uint64_t>(false, CryptoPP::LITTLE_ENDIAN_ORDER, seed),
                            std::memory_order_relaxed);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t startSharedObjects() {
    if (g_drbgPool.initialize() != CRYPTOIMPL_SUCCESS) {
        cryptoLogMessage(logsource::kNoFips, __LINE__, "g_drbgPool.initialize() failed.");
        return CRYPTOIMPL_ERROR_FATAL;
    }
    if (!g_rsa.isInitialized() && g_rsa.initialize(&g_drbgPool) != CRYPTOIMPL_SUCCESS) {
        cryptoLogMessage(logsource::kNoFips, __LINE__, "g_rsa.initialize(&g_drbgPool) failed.");
        return CRYPTOIMPL_ERROR_FATAL;
    }
    if (seedAesCtrIvCounter() != CRYPTOIMPL_SUCCESS) {
        cryptoLogMessage(logsource::kNoFips, __LINE__, "g_drbgPool.rand(..) AesCtrIv failed.");
        return CRYPTOIMPL_ERROR_FATAL;
    }
    return CRYPTOIMPL_SUCCESS;
}

void stopSharedObjects() {
    g_drbgPool.shutdown();
    g_rsa.shutdown();
}
