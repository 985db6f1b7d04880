/* Calls from a host after the library has ended (its static objects
 * destroyed at a POSIX exit, its detach run at a Windows exit): one call
 * of each family of exports, each of which must answer a status and touch
 * nothing that is gone. The library ended shut down, so the state-checked
 * exports answer 50005; cryptoImpl_initialize refuses to start with 50100,
 * which disables the library, so they answer 50100 after it.
 *
 * C, shared by the POSIX host (from an atexit handler) and the Windows
 * late caller DLL (from its DLL_PROCESS_DETACH). */
#ifndef TESSARINE_TESTS_LATE_CALLS_H
#define TESSARINE_TESTS_LATE_CALLS_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tessarine.h"

/* An export's address by name, or NULL. */
typedef void *(*LateLookUp)(const char *name);

typedef struct {
    char text[4096];
    size_t used;
    int mismatches;
} LateReport;

static void lateRecord(LateReport *report, const char *call, uint32_t expected, uint32_t got) {
    int written = snprintf(report->text + report->used, sizeof report->text - report->used, "%s %s: %lu\n",
                           got == expected ? "ok" : "WRONG", call, (unsigned long)got);
    if (written > 0 && (size_t)written < sizeof report->text - report->used) report->used += (size_t)written;
    if (got != expected) ++report->mismatches;
}

#define LATE_EXPORT(result, name, parameters) result(*name) parameters = (result(*) parameters)lookUp(#name)
#define LATE_CHECK(expected, call) lateRecord(report, #call, (expected), (call))

/* The state-checked families, each answering the same state status. */
static void lateStateChecked(LateReport *report, LateLookUp lookUp, uint32_t state) {
    LATE_EXPORT(uint32_t, cryptoImpl_sha256, (const uint8_t *, uint32_t, uint8_t *));
    LATE_EXPORT(uint32_t, cryptoImpl_rand, (uint8_t *));
    LATE_EXPORT(uint32_t, cryptoImpl_srand, (const uint8_t *));
    LATE_EXPORT(uint32_t, cryptoImpl_resizeDrbgPool, (uint16_t));
    LATE_EXPORT(uint32_t, cryptoImpl_encryptAesCtr, (uint8_t *, uint32_t, const uint8_t *, uint8_t *));
    LATE_EXPORT(uint32_t, cryptoImpl_rsa_generatePrivateKey, (cryptoImpl_RsaKey **, uint32_t));
    LATE_EXPORT(uint32_t, cryptoImpl_rsa_releasePrivateKey, (cryptoImpl_RsaKey *));
    LATE_EXPORT(uint32_t, cryptoImpl_freeSecure, (void *, uint32_t));
    LATE_EXPORT(uint32_t, cryptoImpl_getErrorCodeString, (uint32_t, char *, uint32_t));
    uint8_t bytes[64] = {0}, key[32] = {0}, iv[16] = {0};
    char text[128];
    /* Not from the heap: a Windows exit may have ended a thread inside it. */
    static uint8_t block[16];
    cryptoImpl_RsaKey *rsaKey = NULL;
    LATE_CHECK(state, cryptoImpl_getErrorCodeString(CRYPTOIMPL_ERROR_FATAL, text, sizeof text));
    LATE_CHECK(state, cryptoImpl_sha256(bytes, 3, bytes + 32));
    LATE_CHECK(state, cryptoImpl_rand(bytes));
    LATE_CHECK(state, cryptoImpl_srand(bytes));
    LATE_CHECK(state, cryptoImpl_resizeDrbgPool(8));
    LATE_CHECK(state, cryptoImpl_encryptAesCtr(bytes, 16, key, iv));
    LATE_CHECK(state, cryptoImpl_rsa_generatePrivateKey(&rsaKey, 2048));
    LATE_CHECK(state, cryptoImpl_rsa_releasePrivateKey((cryptoImpl_RsaKey *)bytes));
    /* Refused: freeing a block that is not the heap's would crash. */
    LATE_CHECK(state, cryptoImpl_freeSecure(block, 16));
}

/* Runs the calls in order and reports each; report->mismatches counts the
 * wrong answers. */
static void runLateCalls(LateReport *report, LateLookUp lookUp) {
    LATE_EXPORT(uint32_t, cryptoImpl_initialize, (void));
    LATE_EXPORT(uint32_t, cryptoImpl_shutdown, (void));
    LATE_EXPORT(uint32_t, cryptoImpl_isInitialized, (void));
    LATE_EXPORT(void, cryptoImpl_setLogVerbosity, (int32_t));
    LATE_EXPORT(const char *, cryptoImpl_getLogSeverityString, (uint32_t));
    LATE_EXPORT(uint32_t, cryptoImpl_keyLen, (void));
    memset(report, 0, sizeof *report);

    /* Families that keep no state answer as ever. */
    cryptoImpl_setLogVerbosity(0);
    LATE_CHECK(1u, cryptoImpl_getLogSeverityString(0) != NULL);
    LATE_CHECK(32u, cryptoImpl_keyLen());

    LATE_CHECK(0u, cryptoImpl_isInitialized());
    LATE_CHECK(CRYPTOIMPL_SUCCESS, cryptoImpl_shutdown());
    lateStateChecked(report, lookUp, CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    LATE_CHECK(CRYPTOIMPL_ERROR_FATAL, cryptoImpl_initialize());
    LATE_CHECK(0u, cryptoImpl_isInitialized());
    LATE_CHECK(CRYPTOIMPL_ERROR_FATAL, cryptoImpl_shutdown());
    LATE_CHECK(CRYPTOIMPL_ERROR_FATAL, cryptoImpl_initialize());
    lateStateChecked(report, lookUp, CRYPTOIMPL_ERROR_FATAL);
}

#undef LATE_EXPORT
#undef LATE_CHECK

#endif
