// The power-up known-answer tests. Each builds its own Crypto++ objects,
// uses none of the library's process-wide objects, logs nothing and answers
// 0 or 50100; cryptoImpl_initialize runs them before the library is ready.
//
// Each test is a runner applied to the shipped vectors (kat_vectors.h);
// the runners take the vectors as arguments so that the same test can be
// run over altered copies. The AES and RSA runners also take the vectors of
// their second half (decryption, verification) apart, so that a copy can
// leave the first half passing and alter only the second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

uint32_t CryptoSha256Test();
uint32_t CryptoSha512Test();
uint32_t CryptoHmacSha256Test();
uint32_t CryptoHmacSha512Test();
uint32_t CryptoAesCtrTest();
uint32_t CryptoAesEcbTest();
uint32_t CryptoAesGcmTest();
uint32_t CryptoPbkdf2Test();
uint32_t CryptoRsaFipsTest();

// SHA-256 / SHA-512: the message (never null, also for length 0) and its
// 32- or 64-byte digest.
struct HashKatRow {
    int32_t messageLength;
    const uint8_t* message;
    const uint8_t* digest;
};

// HMAC-SHA-256 / HMAC-SHA-512: key, message and the 32- or 64-byte MAC.
struct HmacKatRow {
    size_t keyLength;
    const uint8_t* key;
    size_t messageLength;
    const uint8_t* message;
    const uint8_t* mac;
};

// PBKDF2-HMAC-SHA-256.
struct Pbkdf2KatRow {
    uint32_t iterations;
    size_t passwordLength;
    const uint8_t* password;
    size_t saltLength;
    const uint8_t* salt;
    size_t derivedKeyLength;
    const uint8_t* derivedKey;
};

constexpr size_t kAesKatKeyLength = 32;
constexpr size_t kAesKatBlockLength = 16;
constexpr size_t kAesGcmKatIvLength = 12;
constexpr size_t kAesGcmKatAadLength = 16;
constexpr size_t kAesGcmKatTagLength = 8;

// AES-256-CTR: key, initial counter block, one block each of plaintext and
// ciphertext.
struct AesCtrKat {
    const uint8_t* key;
    const uint8_t* counter;
    const uint8_t* plaintext;
    const uint8_t* ciphertext;
};

// AES-256-ECB: key and one block each of plaintext and ciphertext.
struct AesEcbKat {
    const uint8_t* key;
    const uint8_t* plaintext;
    const uint8_t* ciphertext;
};

// AES-256-GCM: 12-byte IV, 16 bytes each of additional data, plaintext and
// ciphertext, and the tag cut to 8 bytes.
struct AesGcmKat {
    const uint8_t* key;
    const uint8_t* iv;
    const uint8_t* aad;
    const uint8_t* plaintext;
    const uint8_t* ciphertext;
    const uint8_t* tag;
};

// RSASSA-PSS-SHA-256: the private key as upper-case hex of its PKCS#8 DER,
// the message, and the expected signature as upper-case hex.
struct RsaPssKat {
    const char* privateKeyHex;
    const char* message;
    size_t messageLength;
    const char* signatureHex;
};

uint32_t runSha256Kat(const HashKatRow* rows, size_t count);
uint32_t runSha512Kat(const HashKatRow* rows, size_t count);
uint32_t runHmacSha256Kat(const HmacKatRow* rows, size_t count);
uint32_t runHmacSha512Kat(const HmacKatRow* rows, size_t count);
uint32_t runPbkdf2Kat(const Pbkdf2KatRow* rows, size_t count);
uint32_t runAesCtrKat(const AesCtrKat& vectors);
uint32_t runAesEcbKat(const AesEcbKat& vectors);
uint32_t runAesGcmKat(const AesGcmKat& vectors);
uint32_t runRsaPssKat(const RsaPssKat& vectors);

// The same with the second half's vectors apart: the AES runners encrypt
// with the first and decrypt with the second; the RSA runner signs with the
// first and verifies its signature over the second's message.
uint32_t runAesCtrKat(const AesCtrKat& vectors, const AesCtrKat& decryptVectors);
uint32_t runAesEcbKat(const AesEcbKat& vectors, const AesEcbKat& decryptVectors);
uint32_t runAesGcmKat(const AesGcmKat& vectors, const AesGcmKat& decryptVectors);
uint32_t runRsaPssKat(const RsaPssKat& vectors, const RsaPssKat& verifyVectors);

// AES-256-GCM with a tag of tagSize bytes, as the GCM test uses it. Encrypt
// leaves the ciphertext and the tag apart; decrypt takes the tag first and
// answers 50100 when it does not match. Both answer 0 or 50100 and never
// throw.
uint32_t aesGcmEncryptKat(const std::string& key, const std::string& iv, const std::string& aad,
                          const std::string& plaintext, size_t tagSize, std::string& ciphertext, std::string& tag);
uint32_t aesGcmDecryptKat(const std::string& key, const std::string& iv, const std::string& aad,
                          const std::string& ciphertext, const std::string& tag, std::string& decrypted);
