/* One call of every family of exports, each doing real work: the life
 * cycle (a shutdown and a new start), status texts, logging, lengths,
 * random bytes, AES-CTR, AES-ECB and AES-GCM round trips, hashes, HMACs,
 * PBKDF2, and RSA key generation, export, import, signing, verification,
 * encryption and decryption, with every buffer and handle released.
 *
 * C, shared by the load/unload hosts (exports looked up by name in a
 * loaded module) and the unit tests (exports linked directly). */
#ifndef TESSARINE_TESTS_EVERY_EXPORT_H
#define TESSARINE_TESTS_EVERY_EXPORT_H

#include <stdint.h>
#include <string.h>

#include "tessarine.h"

#define EVERY_EXPORT_LIST(X)                                                                                           \
    X(uint32_t, cryptoImpl_initialize, (void))                                                                         \
    X(uint32_t, cryptoImpl_shutdown, (void))                                                                           \
    X(uint32_t, cryptoImpl_isInitialized, (void))                                                                      \
    X(uint32_t, cryptoImpl_getErrorCodeString, (uint32_t, char *, uint32_t))                                           \
    X(uint32_t, cryptoImpl_free, (void *))                                                                             \
    X(uint32_t, cryptoImpl_freeSecure, (void *, uint32_t))                                                             \
    X(void, cryptoImpl_setLogSimpleCallback, (cryptoImpl_LogSimpleCallback))                                           \
    X(void, cryptoImpl_setLogFullCallback, (cryptoImpl_LogFullCallback))                                               \
    X(void, cryptoImpl_setLogVerbosity, (int32_t))                                                                     \
    X(const char *, cryptoImpl_getLogSeverityString, (uint32_t))                                                       \
    X(uint32_t, cryptoImpl_sha256, (const uint8_t *, uint32_t, uint8_t *))                                             \
    X(uint32_t, cryptoImpl_sha512, (const uint8_t *, uint32_t, uint8_t *))                                             \
    X(uint32_t, cryptoImpl_hmacSha256, (const uint8_t *, uint32_t, const uint8_t *, uint32_t, uint8_t *))              \
    X(uint32_t, cryptoImpl_hmacSha512, (const uint8_t *, uint32_t, const uint8_t *, uint32_t, uint8_t *))              \
    X(uint32_t, cryptoImpl_pbkdf2, (const uint8_t *, int32_t, const uint8_t *, int32_t, uint8_t *, int32_t, uint32_t)) \
    X(uint32_t, cryptoImpl_srandAuto, (void))                                                                          \
    X(uint32_t, cryptoImpl_srand, (const uint8_t *))                                                                   \
    X(uint32_t, cryptoImpl_rand, (uint8_t *))                                                                          \
    X(uint32_t, cryptoImpl_resizeDrbgPool, (uint16_t))                                                                 \
    X(uint32_t, cryptoImpl_keyLen, (void))                                                                             \
    X(uint32_t, cryptoImpl_ivLen, (void))                                                                              \
    X(uint32_t, cryptoImpl_tagLen, (void))                                                                             \
    X(uint32_t, cryptoImpl_randLen, (void))                                                                            \
    X(uint32_t, cryptoImpl_encryptAesCtr, (uint8_t *, uint32_t, const uint8_t *, uint8_t *))                           \
    X(uint32_t, cryptoImpl_decryptAesCtr, (uint8_t *, uint32_t, const uint8_t *, const uint8_t *))                     \
    X(uint32_t, cryptoImpl_encryptAesEcb, (uint8_t *, uint32_t, const uint8_t *))                                      \
    X(uint32_t, cryptoImpl_decryptAesEcb, (uint8_t *, uint32_t, const uint8_t *))                                      \
    X(uint32_t, cryptoImpl_encryptAesGcm,                                                                              \
      (const uint8_t *, uint32_t, const uint8_t *, const uint8_t *, uint32_t, uint8_t *, uint8_t **, uint32_t *))      \
    X(uint32_t, cryptoImpl_decryptAesGcm,                                                                              \
      (const uint8_t *, uint32_t, const uint8_t *, const uint8_t *, uint32_t, const uint8_t *, uint8_t **,             \
       uint32_t *))                                                                                                    \
    X(uint32_t, cryptoImpl_rsa_generatePrivateKey, (cryptoImpl_RsaKey **, uint32_t))                                   \
    X(uint32_t, cryptoImpl_rsa_generatePublicKey, (cryptoImpl_RsaKey *, cryptoImpl_RsaKey **))                         \
    X(uint32_t, cryptoImpl_rsa_releasePrivateKey, (cryptoImpl_RsaKey *))                                               \
    X(uint32_t, cryptoImpl_rsa_releasePublicKey, (cryptoImpl_RsaKey *))                                                \
    X(uint32_t, cryptoImpl_rsa_loadPrivateKeyBer, (const uint8_t *, uint32_t, uint32_t, cryptoImpl_RsaKey **))         \
    X(uint32_t, cryptoImpl_rsa_loadPublicKeyBer, (const uint8_t *, uint32_t, uint32_t, cryptoImpl_RsaKey **))          \
    X(uint32_t, cryptoImpl_rsa_savePrivateKeyDer, (uint8_t **, uint32_t *, uint32_t, cryptoImpl_RsaKey *))             \
    X(uint32_t, cryptoImpl_rsa_savePublicKeyDer, (uint8_t **, uint32_t *, uint32_t, cryptoImpl_RsaKey *))              \
    X(uint32_t, cryptoImpl_rsa_sign, (cryptoImpl_RsaKey *, const uint8_t *, uint32_t, uint8_t **, uint32_t *))         \
    X(uint32_t, cryptoImpl_rsa_verify, (cryptoImpl_RsaKey *, const uint8_t *, uint32_t, const uint8_t *, uint32_t))    \
    X(uint32_t, cryptoImpl_rsa_encrypt, (cryptoImpl_RsaKey *, const uint8_t *, uint32_t, uint8_t **, uint32_t *))      \
    X(uint32_t, cryptoImpl_rsa_decrypt, (cryptoImpl_RsaKey *, const uint8_t *, uint32_t, uint8_t **, uint32_t *))

typedef struct {
#define EVERY_EXPORT_MEMBER(result, name, parameters) result(*name) parameters;
    EVERY_EXPORT_LIST(EVERY_EXPORT_MEMBER)
#undef EVERY_EXPORT_MEMBER
} EveryExport;

/* Fills the table through lookUp (an export's address by name, or NULL);
 * the name of the first export it cannot find, or NULL. */
static inline const char *everyExportLookUp(EveryExport *table, void *(*lookUp)(void *context, const char *name),
                                            void *context) {
#define EVERY_EXPORT_FIND(result, name, parameters)             \
    table->name = (result(*) parameters)lookUp(context, #name); \
    if (table->name == NULL) return #name;
    EVERY_EXPORT_LIST(EVERY_EXPORT_FIND)
#undef EVERY_EXPORT_FIND
    return NULL;
}

static inline void everyExportSimpleLog(int32_t severity, const char *line) {
    (void)severity;
    (void)line;
}

static inline void everyExportFullLog(int32_t severity, const char *component, int32_t line, const char *sourceFile,
                                      const char *message) {
    (void)severity;
    (void)component;
    (void)line;
    (void)sourceFile;
    (void)message;
}

#define EVERY_EXPORT_EXPECT(condition) \
    if (!(condition)) return #condition;

/* The RSA families: a 2048-bit key generated, saved and loaded again (the
 * load validates it), its public part taken, saved and loaded, a signature
 * made and verified and a message encrypted and decrypted across the
 * loaded handles. */
static inline const char *everyExportRsa(const EveryExport *e) {
    static const uint8_t kMessage[5] = {'h', 'e', 'l', 'l', 'o'};
    cryptoImpl_RsaKey *generated = NULL, *publicPart = NULL, *loadedPrivate = NULL, *loadedPublic = NULL;
    uint8_t *der = NULL, *publicDer = NULL, *signature = NULL, *ciphertext = NULL, *plaintext = NULL;
    uint32_t derLength = 0, publicDerLength = 0, signatureLength = 0, ciphertextLength = 0, plaintextLength = 0;
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_generatePrivateKey(&generated, 2048) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_generatePublicKey(generated, &publicPart) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_savePrivateKeyDer(&der, &derLength, 0, generated) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_savePublicKeyDer(&publicDer, &publicDerLength, 0, publicPart) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_loadPrivateKeyBer(der, derLength, 0, &loadedPrivate) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_loadPublicKeyBer(publicDer, publicDerLength, 0, &loadedPublic) == 0);
    EVERY_EXPORT_EXPECT(
        e->cryptoImpl_rsa_sign(loadedPrivate, kMessage, sizeof kMessage, &signature, &signatureLength) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_verify(loadedPublic, kMessage, sizeof kMessage, signature, signatureLength) ==
                        0);
    EVERY_EXPORT_EXPECT(
        e->cryptoImpl_rsa_encrypt(loadedPublic, kMessage, sizeof kMessage, &ciphertext, &ciphertextLength) == 0);
    EVERY_EXPORT_EXPECT(
        e->cryptoImpl_rsa_decrypt(loadedPrivate, ciphertext, ciphertextLength, &plaintext, &plaintextLength) == 0);
    EVERY_EXPORT_EXPECT(plaintextLength == sizeof kMessage && memcmp(plaintext, kMessage, sizeof kMessage) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_freeSecure(plaintext, plaintextLength) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_free(ciphertext) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_free(signature) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_freeSecure(der, derLength) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_free(publicDer) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_releasePublicKey(loadedPublic) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_releasePrivateKey(loadedPrivate) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_releasePublicKey(publicPart) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rsa_releasePrivateKey(generated) == 0);
    return NULL;
}

/* Every family but RSA's, as everyExportOnce. */
static inline const char *everyExportOnceWithoutRsa(const EveryExport *e) {
    static const uint8_t kAbc[3] = {'a', 'b', 'c'};
    uint8_t key[32], iv[16], block[64], copy[64], digest[64], seed[32];
    uint8_t *sealed = NULL, *opened = NULL;
    uint32_t sealedLength = 0, openedLength = 0;
    char text[128];
    memset(key, 0x4B, sizeof key);
    memset(seed, 0x5E, sizeof seed);
    memset(block, 0xA5, sizeof block);
    memcpy(copy, block, sizeof block);

    EVERY_EXPORT_EXPECT(e->cryptoImpl_isInitialized() == 1);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_shutdown() == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_initialize() == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_getErrorCodeString(CRYPTOIMPL_ERROR_FATAL, text, sizeof text) == 0);

    e->cryptoImpl_setLogSimpleCallback(everyExportSimpleLog);
    e->cryptoImpl_setLogFullCallback(everyExportFullLog);
    e->cryptoImpl_setLogVerbosity(5);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_getLogSeverityString(4) != NULL);

    EVERY_EXPORT_EXPECT(e->cryptoImpl_keyLen() == 32 && e->cryptoImpl_ivLen() == 16);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_tagLen() == 16 && e->cryptoImpl_randLen() == 32);

    EVERY_EXPORT_EXPECT(e->cryptoImpl_srandAuto() == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_srand(seed) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_resizeDrbgPool(6) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_rand(digest) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_resizeDrbgPool(4) == 0);

    EVERY_EXPORT_EXPECT(e->cryptoImpl_sha256(kAbc, sizeof kAbc, digest) == 0 && digest[0] == 0xba);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_sha512(kAbc, sizeof kAbc, digest) == 0 && digest[0] == 0xdd);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_hmacSha256(kAbc, sizeof kAbc, key, sizeof key, digest) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_hmacSha512(kAbc, sizeof kAbc, key, sizeof key, digest) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_pbkdf2(kAbc, sizeof kAbc, seed, sizeof seed, digest, 32, 10) == 0);

    EVERY_EXPORT_EXPECT(e->cryptoImpl_encryptAesCtr(block, sizeof block, key, iv) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_decryptAesCtr(block, sizeof block, key, iv) == 0);
    EVERY_EXPORT_EXPECT(memcmp(block, copy, sizeof block) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_encryptAesEcb(block, sizeof block, key) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_decryptAesEcb(block, sizeof block, key) == 0);
    EVERY_EXPORT_EXPECT(memcmp(block, copy, sizeof block) == 0);
    EVERY_EXPORT_EXPECT(
        e->cryptoImpl_encryptAesGcm(block, sizeof block, key, kAbc, sizeof kAbc, iv, &sealed, &sealedLength) == 0);
    EVERY_EXPORT_EXPECT(
        e->cryptoImpl_decryptAesGcm(sealed, sealedLength, key, kAbc, sizeof kAbc, iv, &opened, &openedLength) == 0);
    EVERY_EXPORT_EXPECT(openedLength == sizeof block && memcmp(opened, copy, sizeof block) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_free(sealed) == 0);
    EVERY_EXPORT_EXPECT(e->cryptoImpl_freeSecure(opened, openedLength) == 0);

    e->cryptoImpl_setLogSimpleCallback(NULL);
    e->cryptoImpl_setLogFullCallback(NULL);
    e->cryptoImpl_setLogVerbosity(3);
    return NULL;
}

/* Runs one call of every family on a ready library and leaves it ready,
 * with the log callbacks removed; NULL when every call answered as it
 * should, else the check that failed. */
static inline const char *everyExportOnce(const EveryExport *e) {
    const char *failed = everyExportOnceWithoutRsa(e);
    return failed != NULL ? failed : everyExportRsa(e);
}

#undef EVERY_EXPORT_EXPECT

#endif
