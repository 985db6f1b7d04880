#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include "core/export_guard.h"
#include "core/library_state.h"
#include "tessarine.h"

extern "C" TESSARINE_API uint32_t cryptoImpl_pbkdf2(const uint8_t* password, int32_t passwordLength,
                                                    const uint8_t* salt, int32_t saltLength, uint8_t* output,
                                                    int32_t outputLength, uint32_t iterations) {
    if (uint32_t state = checkLibraryState()) return state;
    if (password == nullptr || salt == nullptr || output == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (passwordLength < 0 || saltLength < 0 || outputLength <= 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;

    return guardExport(logsource::kNoFips, __LINE__, "Unknown error occurred during PBKDF2 operation.",
                       [&]() -> uint32_t {
                           CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256> pbkdf2;
                           pbkdf2.DeriveKey(output, static_cast<size_t>(outputLength), 0, password,
                                            static_cast<size_t>(passwordLength), salt, static_cast<size_t>(saltLength),
                                            iterations, 0.0);
                           return CRYPTOIMPL_SUCCESS;
                       });
}
