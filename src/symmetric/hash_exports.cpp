// The digest and MAC exports: state and argument checks in front of the
// CryptoUtils hashing functions.
#include "core/library_state.h"
#include "symmetric/hash_utils.h"
#include "tessarine.h"

extern "C" {

TESSARINE_API uint32_t cryptoImpl_sha256(const uint8_t* data, uint32_t length, uint8_t* digest) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || digest == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    return passOnStatus(CryptoUtils::sha256(data, length, digest));
}

TESSARINE_API uint32_t cryptoImpl_sha512(const uint8_t* data, uint32_t length, uint8_t* digest) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || digest == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    return passOnStatus(CryptoUtils::sha512(data, length, digest));
}

TESSARINE_API uint32_t cryptoImpl_hmacSha256(const uint8_t* data, uint32_t length, const uint8_t* key,
                                             uint32_t keyLength, uint8_t* mac) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || key == nullptr || mac == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (keyLength == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return passOnStatus(CryptoUtils::hmacSha256(data, length, key, keyLength, mac));
}

TESSARINE_API uint32_t cryptoImpl_hmacSha512(const uint8_t* data, uint32_t length, const uint8_t* key,
                                             uint32_t keyLength, uint8_t* mac) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || key == nullptr || mac == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (keyLength == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return passOnStatus(CryptoUtils::hmacSha512(data, length, key, keyLength, mac));
}

}  // extern "C"
