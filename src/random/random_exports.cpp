// The random exports: state and argument checks in front of g_drbgPool.
#include <cryptopp/misc.h>

#include <cstring>

#include "core/library_state.h"
#include "core/sizes.h"
#include "random/hmac_drbg_pool.h"
#include "tessarine.h"

extern "C" {

TESSARINE_API uint32_t cryptoImpl_srandAuto(void) {
    if (uint32_t state = checkLibraryState()) return state;
    return CRYPTOIMPL_SUCCESS;
}

TESSARINE_API uint32_t cryptoImpl_srand(const uint8_t* seed) {
    if (uint32_t state = checkLibraryState()) return state;
    if (seed == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    return passOnStatus(g_drbgPool.srand(seed, kRandSize));
}

TESSARINE_API uint32_t cryptoImpl_rand(uint8_t* output) {
    if (uint32_t state = checkLibraryState()) return state;
    if (output == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    // Drawn aside first: a source that fails part-way through a fill must
    // not leave its first bytes in the caller's buffer.
    uint8_t drawn[kRandSize];
    uint32_t status = g_drbgPool.rand(drawn, kRandSize);
    if (status == CRYPTOIMPL_SUCCESS) std::memcpy(output, drawn, kRandSize);
    CryptoPP::SecureWipeBuffer(drawn, kRandSize);
    return passOnStatus(status);
}

TESSARINE_API uint32_t cryptoImpl_resizeDrbgPool(uint16_t size) {
    if (uint32_t state = checkLibraryState()) return state;
    return passOnStatus(g_drbgPool.resizePool(size));
}

}  // extern "C"
