// The RSA signature and encryption exports: state and argument checks in
// front of g_rsa.
#include "core/library_state.h"
#include "rsa/crypto_rsa.h"
#include "tessarine.h"

extern "C" {

TESSARINE_API uint32_t cryptoImpl_rsa_sign(cryptoImpl_RsaKey* key, const uint8_t* message, uint32_t messageLength,
                                           uint8_t** signature, uint32_t* signatureLength) {
    if (uint32_t state = checkLibraryState()) return state;
    if (key == nullptr || message == nullptr || signature == nullptr || signatureLength == nullptr)
        return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (messageLength == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return passOnStatus(g_rsa.sign(key, message, messageLength, signature, signatureLength));
}

TESSARINE_API uint32_t cryptoImpl_rsa_verify(cryptoImpl_RsaKey* key, const uint8_t* message, uint32_t messageLength,
                                             const uint8_t* signature, uint32_t signatureLength) {
    if (uint32_t state = checkLibraryState()) return state;
    if (key == nullptr || message == nullptr || signature == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (messageLength == 0 || signatureLength == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return passOnStatus(g_rsa.verify(key, message, messageLength, signature, signatureLength));
}

TESSARINE_API uint32_t cryptoImpl_rsa_encrypt(cryptoImpl_RsaKey* key, const uint8_t* plaintext,
                                              uint32_t plaintextLength, uint8_t** ciphertext,
                                              uint32_t* ciphertextLength) {
    if (uint32_t state = checkLibraryState()) return state;
    if (key == nullptr || plaintext == nullptr || ciphertext == nullptr || ciphertextLength == nullptr)
        return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (plaintextLength == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return passOnStatus(g_rsa.encrypt(key, plaintext, plaintextLength, ciphertext, ciphertextLength));
}

TESSARINE_API uint32_t cryptoImpl_rsa_decrypt(cryptoImpl_RsaKey* key, const uint8_t* ciphertext,
                                              uint32_t ciphertextLength, uint8_t** plaintext,
                                              uint32_t* plaintextLength) {
    if (uint32_t state = checkLibraryState()) return state;
    if (key == nullptr || ciphertext == nullptr || plaintext == nullptr || plaintextLength == nullptr)
        return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (ciphertextLength == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return passOnStatus(g_rsa.decrypt(key, ciphertext, ciphertextLength, plaintext, plaintextLength));
}

}  // extern "C"
