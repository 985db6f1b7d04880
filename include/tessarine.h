/*
 * tessarine.h - the public interface of libtessarine.
 *
 * Every operation returns an unsigned 32-bit status code (CRYPTOIMPL_*).
 * Loading the library initialises it (power-up self-tests, then the shared
 * random generator pool); unloading shuts it down. A failed start leaves
 * the library permanently disabled: every operation then answers
 * CRYPTOIMPL_ERROR_FATAL until the process ends.
 *
 * Buffers handed out by the library are released with cryptoImpl_free or
 * cryptoImpl_freeSecure, never with the host's own allocator.
 *
 * Usable from C and C++.
 */
#ifndef TESSARINE_H
#define TESSARINE_H

#include <stdint.h>

#if defined(TESSARINE_BUILDING_LIBRARY)
#define TESSARINE_API __attribute__((visibility("default")))
#else
#define TESSARINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------
 * Status codes
 * ------------------------------------------------------------------- */
#define CRYPTOIMPL_SUCCESS                 0u     /* success */
#define CRYPTOIMPL_ERROR_GENERAL           50001u /* general error, usually a failed crypto operation */
#define CRYPTOIMPL_ERROR_UNKNOWN           50002u /* unknown error */
#define CRYPTOIMPL_ERROR_NULL_POINTER      50003u /* a required pointer argument is NULL */
#define CRYPTOIMPL_ERROR_INVALID_INPUT     50004u /* invalid argument value, commonly a zero length */
#define CRYPTOIMPL_ERROR_NOT_INITIALIZED   50005u /* used before initialisation */
#define CRYPTOIMPL_ERROR_ALLOCATION        50006u /* a memory allocation failed */
#define CRYPTOIMPL_ERROR_KEY_VALIDATION    50007u /* an RSA key failed validation */
#define CRYPTOIMPL_ERROR_SIGNATURE         50008u /* an RSA signature did not verify */
#define CRYPTOIMPL_ERROR_NOT_SUPPORTED     50010u /* deprecated, never returned */
#define CRYPTOIMPL_ERROR_RANDOM_SOURCE     50011u /* the platform random source failed */
#define CRYPTOIMPL_ERROR_LIMITED_ENTROPY   50012u /* never returned */
#define CRYPTOIMPL_ERROR_FILE              50013u /* never returned */
#define CRYPTOIMPL_ERROR_FATAL             50100u /* library permanently disabled */

/* ---------------------------------------------------------------------
 * Life cycle
 *
 * The library initialises itself when it is loaded and shuts down when it
 * is unloaded; a host rarely needs these calls.
 * ------------------------------------------------------------------- */

/* Runs the power-up self-tests and starts the shared objects.
 * 0 when ready (also when it already was); 50100 when disabled. */
TESSARINE_API uint32_t cryptoImpl_initialize(void);

/* Stops the shared objects and returns to the uninitialised state.
 * 0 from the ready or uninitialised state; 50100 when disabled. */
TESSARINE_API uint32_t cryptoImpl_shutdown(void);

/* 1 when the library is ready, 0 otherwise (not a status code). */
TESSARINE_API uint32_t cryptoImpl_isInitialized(void);

/* ---------------------------------------------------------------------
 * Status texts and memory release
 * ------------------------------------------------------------------- */

/* Writes the text of a status code into buffer, cut to bufferLength - 1
 * characters and always zero-terminated. A buffer of 135 bytes holds every
 * text whole. Truncation is not reported. */
TESSARINE_API uint32_t cryptoImpl_getErrorCodeString(uint32_t code, char *buffer, uint32_t bufferLength);

/* Releases a buffer that the library handed out. */
TESSARINE_API uint32_t cryptoImpl_free(void *buffer);

/* Zeroes the first length bytes of a buffer that the library handed out,
 * then releases it. length 0 answers 50004 and releases nothing. */
TESSARINE_API uint32_t cryptoImpl_freeSecure(void *buffer, uint32_t length);

/* ---------------------------------------------------------------------
 * Logging
 *
 * Severities: 0 TRACE, 1 DEBUG, 2 INFO, 3 WARN, 4 ERROR, 5 FATAL. A message
 * reaches the callbacks when its severity is at least the threshold
 * (initially 3). Callbacks may run on any thread, several at once, and
 * while the library holds a lock: they must not wait on a thread that is
 * calling into the library. Texts passed to a callback are valid only for
 * the duration of the call.
 * ------------------------------------------------------------------- */

/* Receives "CRYPTO [<source file>:<line>] <message>". */
typedef void (*cryptoImpl_LogSimpleCallback)(int32_t severity, const char *line);

/* Receives the parts: component is always "CRYPTO". */
typedef void (*cryptoImpl_LogFullCallback)(int32_t severity, const char *component, int32_t line,
                                           const char *sourceFile, const char *message);

/* Installs (or, with NULL, removes) a callback. */
TESSARINE_API void cryptoImpl_setLogSimpleCallback(cryptoImpl_LogSimpleCallback callback);
TESSARINE_API void cryptoImpl_setLogFullCallback(cryptoImpl_LogFullCallback callback);

/* Sets the severity threshold; any value is accepted (negative: everything,
 * 6 or more: nothing). */
TESSARINE_API void cryptoImpl_setLogVerbosity(int32_t verbosity);

/* "TRACE" ... "FATAL", or "UNKNOWN"; a constant text owned by the library. */
TESSARINE_API const char *cryptoImpl_getLogSeverityString(uint32_t severity);

/* ---------------------------------------------------------------------
 * Hashes, HMACs and key derivation
 * ------------------------------------------------------------------- */

/* SHA-256 of length bytes at data into 32 bytes at digest. data must not be
 * NULL, even for length 0. */
TESSARINE_API uint32_t cryptoImpl_sha256(const uint8_t *data, uint32_t length, uint8_t *digest);

/* SHA-512 into 64 bytes at digest. */
TESSARINE_API uint32_t cryptoImpl_sha512(const uint8_t *data, uint32_t length, uint8_t *digest);

/* HMAC-SHA-256 into 32 bytes at mac; keyLength must not be 0. */
TESSARINE_API uint32_t cryptoImpl_hmacSha256(const uint8_t *data, uint32_t length, const uint8_t *key,
                                             uint32_t keyLength, uint8_t *mac);

/* HMAC-SHA-512 into 64 bytes at mac; keyLength must not be 0. */
TESSARINE_API uint32_t cryptoImpl_hmacSha512(const uint8_t *data, uint32_t length, const uint8_t *key,
                                             uint32_t keyLength, uint8_t *mac);

/* PBKDF2 with HMAC-SHA-256: outputLength bytes at output. Lengths must not
 * be negative and outputLength not 0; an iteration count of 0 runs one. */
TESSARINE_API uint32_t cryptoImpl_pbkdf2(const uint8_t *password, int32_t passwordLength, const uint8_t *salt,
                                         int32_t saltLength, uint8_t *output, int32_t outputLength,
                                         uint32_t iterations);

/* ---------------------------------------------------------------------
 * Random bytes
 * ------------------------------------------------------------------- */
/* Does nothing: the platform source needs no seeding. 0 when ready. */
TESSARINE_API uint32_t cryptoImpl_srandAuto(void);

/* Offers 32 bytes at seed to every generator of the pool. The platform
 * generators take no seed, so a successful call changes no output. */
TESSARINE_API uint32_t cryptoImpl_srand(const uint8_t *seed);

/* Fills 32 bytes at output from the pool (cryptoImpl_randLen). Any number
 * of threads may draw at once. 50011 when the platform source fails; the
 * library stays usable. */
TESSARINE_API uint32_t cryptoImpl_rand(uint8_t *output);

/* Sets the number of generators in the pool, 1 to 50 (4 after
 * initialisation); other sizes answer 50004 and keep the pool. 50100 when a
 * generator cannot start: the library is then disabled. */
TESSARINE_API uint32_t cryptoImpl_resizeDrbgPool(uint16_t size);

/* ---------------------------------------------------------------------
 * AES-256: CTR and ECB in place, GCM into library-allocated buffers
 * ------------------------------------------------------------------- */
/* Sizes in bytes: AES key 32, IV 16, GCM tag 16, cryptoImpl_rand output
 * 32. Constants, callable at any time, with no state check. */
TESSARINE_API uint32_t cryptoImpl_keyLen(void);
TESSARINE_API uint32_t cryptoImpl_ivLen(void);
TESSARINE_API uint32_t cryptoImpl_tagLen(void);
TESSARINE_API uint32_t cryptoImpl_randLen(void);

/* AES-256-CTR over length (at least 1) bytes of data, in place, with a
 * 32-byte key. Encryption writes the 16-byte IV it chose (the initial
 * counter block) to iv, which decryption takes back. On failure data is
 * unchanged (encryption may already have written iv). */
TESSARINE_API uint32_t cryptoImpl_encryptAesCtr(uint8_t *data, uint32_t length, const uint8_t *key, uint8_t *iv);
TESSARINE_API uint32_t cryptoImpl_decryptAesCtr(uint8_t *data, uint32_t length, const uint8_t *key,
                                                const uint8_t *iv);

/* AES-256-ECB in place; length must be a non-zero multiple of 16. On
 * failure data is unchanged. */
TESSARINE_API uint32_t cryptoImpl_encryptAesEcb(uint8_t *data, uint32_t length, const uint8_t *key);
TESSARINE_API uint32_t cryptoImpl_decryptAesEcb(uint8_t *data, uint32_t length, const uint8_t *key);

/* AES-256-GCM with a random 16-byte IV, written to iv, and a 16-byte tag.
 * *output receives a new block of length + 16 bytes, the ciphertext
 * followed by the tag, and *outputLength its length; release it with
 * cryptoImpl_free or cryptoImpl_freeSecure. length must be 1 to
 * 2^32 - 17. aad may be NULL; a NULL aad or aadLength 0 means no AAD.
 * On failure nothing is written. */
TESSARINE_API uint32_t cryptoImpl_encryptAesGcm(const uint8_t *data, uint32_t length, const uint8_t *key,
                                                const uint8_t *aad, uint32_t aadLength, uint8_t *iv,
                                                uint8_t **output, uint32_t *outputLength);

/* Takes ciphertext followed by tag (length at least 17), the key, the AAD
 * and the IV of the encryption; *output receives a new block of the
 * length - 16 plaintext bytes. A tag that does not verify answers 50001
 * and no plaintext is handed out. On failure nothing is written. */
TESSARINE_API uint32_t cryptoImpl_decryptAesGcm(const uint8_t *data, uint32_t length, const uint8_t *key,
                                                const uint8_t *aad, uint32_t aadLength, const uint8_t *iv,
                                                uint8_t **output, uint32_t *outputLength);

/* ---------------------------------------------------------------------
 * RSA
 *
 * Keys cross the interface as opaque handles, owned by the caller and
 * released with cryptoImpl_rsa_releasePrivateKey or
 * cryptoImpl_rsa_releasePublicKey.
 * ------------------------------------------------------------------- */
typedef struct cryptoImpl_RsaKey cryptoImpl_RsaKey;

/* Generates a key pair of 2048 or 3072 bits (public exponent 17), checked
 * by a full key validation, into *key. Other sizes answer 50004; *key is
 * written only on success. */
TESSARINE_API uint32_t cryptoImpl_rsa_generatePrivateKey(cryptoImpl_RsaKey **key, uint32_t bits);

/* Makes a new public key handle holding the modulus and public exponent of
 * privateKey. Each call gives a handle of its own to release. */
TESSARINE_API uint32_t cryptoImpl_rsa_generatePublicKey(cryptoImpl_RsaKey *privateKey,
                                                        cryptoImpl_RsaKey **publicKey);

/* Destroy a key of either kind; the handle is then invalid. */
TESSARINE_API uint32_t cryptoImpl_rsa_releasePrivateKey(cryptoImpl_RsaKey *key);
TESSARINE_API uint32_t cryptoImpl_rsa_releasePublicKey(cryptoImpl_RsaKey *key);

/* Key import and export. Private keys travel as PKCS#8 PrivateKeyInfo,
 * public keys as X.509 SubjectPublicKeyInfo; encoding selects the form:
 * 0 raw bytes, 1 hexadecimal text (read in either case, written upper-case
 * without separators), 2 Base64 text (written in lines of 72 characters,
 * each ended by a line feed). Text input skips characters outside its
 * alphabet; length counts characters. Any other encoding answers 50001. */

/* Reads a BER private key, validates it and stores a new handle in *key.
 * A key that decodes but fails validation answers 50007. */
TESSARINE_API uint32_t cryptoImpl_rsa_loadPrivateKeyBer(const uint8_t *data, uint32_t length, uint32_t encoding,
                                                        cryptoImpl_RsaKey **key);

/* Reads a BER public key, validates it and stores a new handle in *key. */
TESSARINE_API uint32_t cryptoImpl_rsa_loadPublicKeyBer(const uint8_t *data, uint32_t length, uint32_t encoding,
                                                       cryptoImpl_RsaKey **key);

/* Writes the key behind a handle as DER in the chosen form into a buffer
 * the library allocates (*output, *outputLength; not NUL-terminated): a
 * private key handle as PKCS#8, a public key handle as X.509. */
TESSARINE_API uint32_t cryptoImpl_rsa_savePrivateKeyDer(uint8_t **output, uint32_t *outputLength, uint32_t encoding,
                                                        cryptoImpl_RsaKey *key);

/* Writes the public key of a handle (of either kind) as X.509 DER in the
 * chosen form into a buffer the library allocates. */
TESSARINE_API uint32_t cryptoImpl_rsa_savePublicKeyDer(uint8_t **output, uint32_t *outputLength, uint32_t encoding,
                                                       cryptoImpl_RsaKey *key);

/* Signatures: RSASSA-PSS with SHA-256, MGF1-SHA-256 and a 32-byte salt.
 * Encryption: RSAES-OAEP with SHA-1, MGF1-SHA-1 and an empty label. Results
 * go into buffers the library allocates. k is the modulus length in bytes. */

/* Signs a message (length not 0) with a private key handle; the signature
 * is k bytes. */
TESSARINE_API uint32_t cryptoImpl_rsa_sign(cryptoImpl_RsaKey *key, const uint8_t *message, uint32_t messageLength,
                                           uint8_t **signature, uint32_t *signatureLength);

/* 0 when the signature (exactly k bytes, a value below the modulus) is
 * valid for the message under the key's public part; 50008 otherwise. */
TESSARINE_API uint32_t cryptoImpl_rsa_verify(cryptoImpl_RsaKey *key, const uint8_t *message, uint32_t messageLength,
                                             const uint8_t *signature, uint32_t signatureLength);

/* Encrypts 1 to k - 42 bytes under the key's public part into k bytes;
 * longer plaintexts answer 50004. */
TESSARINE_API uint32_t cryptoImpl_rsa_encrypt(cryptoImpl_RsaKey *key, const uint8_t *plaintext,
                                              uint32_t plaintextLength, uint8_t **ciphertext,
                                              uint32_t *ciphertextLength);

/* Decrypts a k-byte ciphertext with a private key handle (other lengths
 * answer 50004; a ciphertext that does not decode, 50001). The buffer is
 * k - 42 bytes long; its first *plaintextLength bytes are the plaintext. */
TESSARINE_API uint32_t cryptoImpl_rsa_decrypt(cryptoImpl_RsaKey *key, const uint8_t *ciphertext,
                                              uint32_t ciphertextLength, uint8_t **plaintext,
                                              uint32_t *plaintextLength);

#ifdef __cplusplus
}
#endif

#endif /* TESSARINE_H */
