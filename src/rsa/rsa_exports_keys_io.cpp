// The RSA key import and export exports: state and argument checks in
// front of g_rsa.
#include "core/library_state.h"
#include "rsa/crypto_rsa.h"
#include "tessarine.h"

extern "C" {

TESSARINE_API uint32_t cryptoImpl_rsa_loadPrivateKeyBer(const uint8_t* data, uint32_t length, uint32_t encoding,
                                                        cryptoImpl_RsaKey** key) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || key == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (length == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return passOnStatus(g_rsa.loadPrivateKeyBer(data, length, encoding, key));
}

TESSARINE_API uint32_t cryptoImpl_rsa_loadPublicKeyBer(const uint8_t* data, uint32_t length, uint32_t encoding,
                                                       cryptoImpl_RsaKey** key) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || key == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (length == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return passOnStatus(g_rsa.loadPublicKeyBer(data, length, encoding, key));
}

TESSARINE_API uint32_t cryptoImpl_rsa_savePrivateKeyDer(uint8_t** output, uint32_t* outputLength, uint32_t encoding,
                                                        cryptoImpl_RsaKey* key) {
    if (uint32_t state = checkLibraryState()) return state;
    if (output == nullptr || outputLength == nullptr || key == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    return passOnStatus(g_rsa.savePrivateKeyDer(output, outputLength, encoding, key));
}

TESSARINE_API uint32_t cryptoImpl_rsa_savePublicKeyDer(uint8_t** output, uint32_t* outputLength, uint32_t encoding,
                                                       cryptoImpl_RsaKey* key) {
    if (uint32_t state = checkLibraryState()) return state;
    if (output == nullptr || outputLength == nullptr || key == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    return passOnStatus(g_rsa.savePublicKeyDer(output, outputLength, encoding, key));
}

}  // extern "C"
