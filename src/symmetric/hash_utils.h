// One-shot digests and MACs over Crypto++, answering status codes.
#pragma once

#include <cstdint>

namespace CryptoUtils {

// 32-byte SHA-256 digest; 0, 50003 (NULL pointer) or 50001 (Crypto++ failure).
uint32_t sha256(const uint8_t* data, uint32_t length, uint8_t* digest);
// 64-byte SHA-512 digest.
uint32_t sha512(const uint8_t* data, uint32_t length, uint8_t* digest);
// 32-byte HMAC-SHA-256.
uint32_t hmacSha256(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t* mac);
// 64-byte HMAC-SHA-512.
uint32_t hmacSha512(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t* mac);

}  // namespace CryptoUtils
