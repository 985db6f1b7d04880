// The key generation and release exports: state and argument checks in
// front of g_rsa.
#include "core/library_state.h"
#include "rsa/crypto_rsa.h"
#include "tessarine.h"

extern "C" {

TESSARINE_API uint32_t cryptoImpl_rsa_generatePrivateKey(cryptoImpl_RsaKey** key, uint32_t bits) {
    if (uint32_t state = checkLibraryState()) return state;
    if (key == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (bits != 2048 && bits != 3072) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return passOnStatus(g_rsa.generatePrivateKey(key, bits));
}

TESSARINE_API uint32_t cryptoImpl_rsa_generatePublicKey(cryptoImpl_RsaKey* privateKey, cryptoImpl_RsaKey** publicKey) {
    if (uint32_t state = checkLibraryState()) return state;
    if (privateKey == nullptr || publicKey == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    return passOnStatus(g_rsa.generatePublicKey(privateKey, publicKey));
}

TESSARINE_API uint32_t cryptoImpl_rsa_releasePrivateKey(cryptoImpl_RsaKey* key) {
    if (uint32_t state = checkLibraryState()) return state;
    if (key == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    return passOnStatus(g_rsa.releasePrivateKey(key));
}

TESSARINE_API uint32_t cryptoImpl_rsa_releasePublicKey(cryptoImpl_RsaKey* key) {
    if (uint32_t state = checkLibraryState()) return state;
    if (key == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    return passOnStatus(g_rsa.releasePublicKey(key));
}

}  // extern "C"
