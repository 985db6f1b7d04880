// AES-256-CTR in place. Encryption chooses the IV (the initial counter
// block) and hands it to the caller before it encrypts.
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include "core/export_guard.h"
#include "core/library_state.h"
#include "random/iv_builders.h"
#include "symmetric/aes_in_place.h"
#include "tessarine.h"

extern "C" {

TESSARINE_API uint32_t cryptoImpl_encryptAesCtr(uint8_t* data, uint32_t length, const uint8_t* key, uint8_t* iv) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || key == nullptr || iv == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (length == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return guardExport(logsource::kNoFips, __LINE__, "Unknown error occurred during encrypt operation.",
                       [&]() -> uint32_t {
                           SecureByteBuffer scratch(length);
                           if (scratch.data() == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;
                           if (uint32_t status = makeAesCtrIv(iv)) return passOnStatus(status);
                           CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption cipher;
                           cipher.SetKeyWithIV(key, kAesKeySize, iv, kAesIvSize);
                           transformInPlace(cipher, data, length, scratch);
                           return CRYPTOIMPL_SUCCESS;
                       });
}

TESSARINE_API uint32_t cryptoImpl_decryptAesCtr(uint8_t* data, uint32_t length, const uint8_t* key, const uint8_t* iv) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || key == nullptr || iv == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (length == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return guardExport(logsource::kNoFips, __LINE__, "Unknown error occurred during decrypt operation.",
                       [&]() -> uint32_t {
                           SecureByteBuffer scratch(length);
                           if (scratch.data() == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;
                           CryptoPP::CTR_Mode<CryptoPP::AES>::Decryption cipher;
                           cipher.SetKeyWithIV(key, kAesKeySize, iv, kAesIvSize);
                           transformInPlace(cipher, data, length, scratch);
                           return CRYPTOIMPL_SUCCESS;
                       });
}

}  // extern "C"
