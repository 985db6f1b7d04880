#include <cryptopp/misc.h>

#include <cstdlib>

#include "core/library_state.h"
#include "tessarine.h"

extern "C" {

TESSARINE_API uint32_t cryptoImpl_free(void* buffer) {
    if (uint32_t state = checkLibraryState()) return state;
    if (buffer == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    std::free(buffer);
    return CRYPTOIMPL_SUCCESS;
}

TESSARINE_API uint32_t cryptoImpl_freeSecure(void* buffer, uint32_t length) {
    if (uint32_t state = checkLibraryState()) return state;
    if (buffer == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (length == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    // Crypto++'s wipe writes through volatile, so it survives the free below.
    CryptoPP::SecureWipeBuffer(static_cast<CryptoPP::byte*>(buffer), length);
    std::free(buffer);
    return CRYPTOIMPL_SUCCESS;
}

}  // extern "C"
