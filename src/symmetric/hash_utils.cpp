#include "symmetric/hash_utils.h"

#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include "core/logger.h"
#include "tessarine.h"

namespace CryptoUtils {

namespace {

template <typename Hash>
uint32_t digest(const uint8_t* data, uint32_t length, uint8_t* out, const char* nullText, const char* failText) {
    if (data == nullptr || out == nullptr) {
        cryptoLogMessage(logsource::kUtils, __LINE__, nullText);
        return CRYPTOIMPL_ERROR_NULL_POINTER;
    }
    try {
        Hash hash;
        hash.CalculateDigest(out, data, length);
        return CRYPTOIMPL_SUCCESS;
    } catch (...) {
        cryptoLogMessage(logsource::kUtils, __LINE__, failText);
        return CRYPTOIMPL_ERROR_GENERAL;
    }
}

template <typename Hash>
uint32_t mac(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t* out,
             const char* nullText, const char* failText) {
    if (data == nullptr || key == nullptr || out == nullptr) {
        cryptoLogMessage(logsource::kUtils, __LINE__, nullText);
        return CRYPTOIMPL_ERROR_NULL_POINTER;
    }
    try {
        CryptoPP::HMAC<Hash> hmac(key, keyLength);
        hmac.CalculateDigest(out, data, length);
        return CRYPTOIMPL_SUCCESS;
    } catch (...) {
        cryptoLogMessage(logsource::kUtils, __LINE__, failText);
        return CRYPTOIMPL_ERROR_GENERAL;
    }
}

}  // namespace

uint32_t sha256(const uint8_t* data, uint32_t length, uint8_t* digestOut) {
    return digest<CryptoPP::SHA256>(data, length, digestOut, "sha256 was passed NULL inputs.",
                                    "CryptoPP threw an exception calculating SHA256.");
}

uint32_t sha512(const uint8_t* data, uint32_t length, uint8_t* digestOut) {
    return digest<CryptoPP::SHA512>(data, length, digestOut, "sha512 was passed NULL inputs.",
                                    "CryptoPP threw an exception calculating sha512.");
}

uint32_t hmacSha256(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t* macOut) {
    return mac<CryptoPP::SHA256>(data, length, key, keyLength, macOut, "hmacSha256 was passed NULL inputs.",
                                 "CryptoPP threw an exception calculating hmacSha256.");
}

uint32_t hmacSha512(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t* macOut) {
    return mac<CryptoPP::SHA512>(data, length, key, keyLength, macOut, "hmacSha512 was passed NULL inputs.",
                                 "CryptoPP threw an exception calculating hmacSha512.");
}

}  // namespace CryptoUtils
