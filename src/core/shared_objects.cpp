// Start-up stage 2 of initialisation and its counterpart for shutdown: the
// generator pool, g_rsa attached to it, and the AES-CTR counter seeded
// from it. Both run with g_apiLock held.
#include <cryptopp/misc.h>

#include "core/lifecycle.h"
#include "core/logger.h"
#include "random/hmac_drbg_pool.h"
#include "random/iv_builders.h"
#include "rsa/crypto_rsa.h"
#include "tessarine.h"

uint32_t startSharedObjects() {
    if (g_drbgPool.initialize() != CRYPTOIMPL_SUCCESS) {
        cryptoLogMessage(logsource::kNoFips, __LINE__, "g_drbgPool.initialize() failed.");
        return CRYPTOIMPL_ERROR_FATAL;
    }
    if (!g_rsa.isInitialized() && g_rsa.initialize(&g_drbgPool) != CRYPTOIMPL_SUCCESS) {
        cryptoLogMessage(logsource::kNoFips, __LINE__, "g_rsa.initialize(&g_drbgPool) failed.");
        return CRYPTOIMPL_ERROR_FATAL;
    }
    uint8_t seed[8] = {0};
    if (g_drbgPool.rand(seed, sizeof seed) != CRYPTOIMPL_SUCCESS) {
        cryptoLogMessage(logsource::kNoFips, __LINE__, "g_drbgPool.rand(..) AesCtrIv failed.");
        return CRYPTOIMPL_ERROR_FATAL;
    }
    g_aesCtrIvCounter.store(CryptoPP::GetWord<uint64_t>(false, CryptoPP::LITTLE_ENDIAN_ORDER, seed),
                            std::memory_order_relaxed);
    return CRYPTOIMPL_SUCCESS;
}

void stopSharedObjects() {
    g_drbgPool.shutdown();
    g_rsa.shutdown();
}
