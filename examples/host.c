/* A small host program that uses each family of libtessarine's exports. */
#include <stdio.h>
#include <string.h>

#include "tessarine.h"

static void printLog(int32_t severity, const char *line) {
    printf("  log %s: %s\n", cryptoImpl_getLogSeverityString((uint32_t)severity), line);
}

static void printHex(const char *label, const uint8_t *bytes, size_t length) {
    printf("%s", label);
    for (size_t i = 0; i < length; i++) printf("%02x", bytes[i]);
    printf("\n");
}

static int check(const char *what, uint32_t status) {
    char text[135];
    if (cryptoImpl_getErrorCodeString(status, text, sizeof text) != CRYPTOIMPL_SUCCESS) strcpy(text, "?");
    printf("%-28s -> %u (%s)\n", what, status, text);
    return status == CRYPTOIMPL_SUCCESS ? 0 : 1;
}

/* Random bytes from the library's generator pool. */
static int demoRandom(void) {
    uint8_t bytes[32];
    int failures = check("cryptoImpl_rand", cryptoImpl_rand(bytes));
    printHex("  32 random bytes = ", bytes, sizeof bytes);
    return failures;
}

/* RSA: generate a key pair, sign and verify a message, export the public
 * key as Base64, release both keys. */
static int demoRsa(void) {
    cryptoImpl_RsaKey *privateKey = NULL, *publicKey = NULL;
    int failures = check("cryptoImpl_rsa_generatePrivateKey", cryptoImpl_rsa_generatePrivateKey(&privateKey, 2048));
    if (failures) return failures;
    failures += check("cryptoImpl_rsa_generatePublicKey", cryptoImpl_rsa_generatePublicKey(privateKey, &publicKey));
    const char *message = "signed by the example host";
    uint8_t *signature = NULL, *text = NULL;
    uint32_t signatureLength = 0, textLength = 0;
    failures +=
        check("cryptoImpl_rsa_sign", cryptoImpl_rsa_sign(privateKey, (const uint8_t *)message,
                                                         (uint32_t)strlen(message), &signature, &signatureLength));
    if (signature != NULL && publicKey != NULL) {
        failures += check("cryptoImpl_rsa_verify",
                          cryptoImpl_rsa_verify(publicKey, (const uint8_t *)message, (uint32_t)strlen(message),
                                                signature, signatureLength));
        cryptoImpl_free(signature);
    }
    if (publicKey != NULL) {
        failures +=
            check("cryptoImpl_rsa_savePublicKeyDer", cryptoImpl_rsa_savePublicKeyDer(&text, &textLength, 2, publicKey));
        if (text != NULL) {
            printf("  public key (X.509, Base64):\n%.*s", (int)textLength, (const char *)text);
            cryptoImpl_free(text);
        }
        failures += check("cryptoImpl_rsa_releasePublicKey", cryptoImpl_rsa_releasePublicKey(publicKey));
    }
    failures += check("cryptoImpl_rsa_releasePrivateKey", cryptoImpl_rsa_releasePrivateKey(privateKey));
    return failures;
}

/* AES-256-GCM: a round trip, then a tampered tag. */
static int demoAes(void) {
    uint8_t key[32], iv[16];
    const char *message = "attack at dawn";
    const uint8_t aad[] = "header";
    uint8_t *sealed = NULL, *opened = NULL;
    uint32_t sealedLength = 0, openedLength = 0;
    int failures = check("cryptoImpl_rand (AES key)", cryptoImpl_rand(key));
    failures += check("cryptoImpl_encryptAesGcm",
                      cryptoImpl_encryptAesGcm((const uint8_t *)message, (uint32_t)strlen(message), key, aad,
                                               sizeof aad - 1, iv, &sealed, &sealedLength));
    if (failures) return failures;
    printHex("  IV = ", iv, sizeof iv);
    printHex("  ciphertext and tag = ", sealed, sealedLength);
    failures += check("cryptoImpl_decryptAesGcm", cryptoImpl_decryptAesGcm(sealed, sealedLength, key, aad,
                                                                           sizeof aad - 1, iv, &opened, &openedLength));
    if (failures == 0) {
        printf("  plaintext = \"%.*s\"\n", (int)openedLength, (const char *)opened);
        if (openedLength != strlen(message) || memcmp(opened, message, openedLength) != 0) failures++;
        cryptoImpl_freeSecure(opened, openedLength);
    }
    /* A changed tag is refused (and logged); no plaintext is handed out. */
    sealed[sealedLength - 1] ^= 1;
    printf("  tampered tag answers %u\n",
           cryptoImpl_decryptAesGcm(sealed, sealedLength, key, aad, sizeof aad - 1, iv, &opened, &openedLength));
    cryptoImpl_free(sealed);
    return failures;
}

int main(void) {
    int failures = 0;
    cryptoImpl_setLogSimpleCallback(printLog);
    printf("library ready: %u\n", cryptoImpl_isInitialized());
    if (!cryptoImpl_isInitialized()) return 1;

    /* Hashes, MACs and key derivation. */
    const char *message = "abc";
    uint8_t digest[64];
    failures += check("cryptoImpl_sha256", cryptoImpl_sha256((const uint8_t *)message, 3, digest));
    printHex("  SHA-256(\"abc\") = ", digest, 32);
    failures += check("cryptoImpl_sha512", cryptoImpl_sha512((const uint8_t *)message, 3, digest));
    printHex("  SHA-512(\"abc\") = ", digest, 64);
    const uint8_t key[] = "key";
    failures += check("cryptoImpl_hmacSha256", cryptoImpl_hmacSha256((const uint8_t *)message, 3, key, 3, digest));
    printHex("  HMAC-SHA-256 = ", digest, 32);
    uint8_t derived[32];
    failures += check("cryptoImpl_pbkdf2",
                      cryptoImpl_pbkdf2((const uint8_t *)"password", 8, (const uint8_t *)"salt", 4, derived, 32, 4096));
    printHex("  PBKDF2 = ", derived, 32);

    failures += demoRandom();
    failures += demoAes();
    failures += demoRsa();

    /* A bad argument is answered with a status code and logged nowhere. */
    printf("sha256(NULL) answers %u\n", cryptoImpl_sha256(NULL, 0, digest));

    printf("%s\n", failures == 0 ? "example host: all calls succeeded" : "example host: some calls failed");
    return failures == 0 ? 0 : 1;
}
