// AES-256-ECB in place over whole blocks.
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include "core/export_guard.h"
#include "core/library_state.h"
#include "symmetric/aes_in_place.h"
#include "tessarine.h"

namespace {

uint32_t checkEcbArguments(const uint8_t* data, uint32_t length, const uint8_t* key) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || key == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (length == 0 || length % CryptoPP::AES::BLOCKSIZE != 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return CRYPTOIMPL_SUCCESS;
}

template <typename Cipher>
uint32_t transformEcb(uint8_t* data, uint32_t length, const uint8_t* key) {
    SecureByteBuffer scratch(length);
    if (scratch.data() == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;
    Cipher cipher;
    cipher.SetKey(key, kAesKeySize);
    transformInPlace(cipher, data, length, scratch);
    return CRYPTOIMPL_SUCCESS;
}

}  // namespace

extern "C" {

TESSARINE_API uint32_t cryptoImpl_encryptAesEcb(uint8_t* data, uint32_t length, const uint8_t* key) {
    if (uint32_t status = checkEcbArguments(data, length, key)) return status;
    return guardExport(logsource::kNoFips, __LINE__, "Unknown error occurred during encrypt AES/ECB operation.",
                       [&] { return transformEcb<CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption>(data, length, key); });
}

TESSARINE_API uint32_t cryptoImpl_decryptAesEcb(uint8_t* data, uint32_t length, const uint8_t* key) {
    if (uint32_t status = checkEcbArguments(data, length, key)) return status;
    return guardExport(logsource::kNoFips, __LINE__, "Unknown error occurred during decrypt AES/ECB operation.",
                       [&] { return transformEcb<CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption>(data, length, key); });
}

}  // extern "C"
