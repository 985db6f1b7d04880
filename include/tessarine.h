/*
 * tessarine.h - the public interface of Tessarine: libtessarine.so on Linux,
 * tessarine.dll (with its import library tessarine.lib) on Windows x86-64.
 *
 * Usable from C and C++. Every export is a plain C function; none throws.
 *
 * LIFE CYCLE
 *   The library is in one of three states: ready, uninitialised (before a
 *   start, and after cryptoImpl_shutdown) and disabled. Loading the library
 *   initialises it (power-up self-tests, then the shared random generator
 *   pool); unloading shuts it down. The library carries its own Crypto++
 *   and needs none from the host. The self-tests begin with an integrity
 *   check: an HMAC-SHA-256, under a fixed key, over what decides the
 *   library's behaviour as loaded, against the value the build wrote into
 *   the file. It covers the machine code (Crypto++'s included) and
 *   read-only data, the tables of pointers the loader fills and the
 *   relocations that fill them; on Linux the code and the read-only
 *   segment after it as whole mapped pages, the ELF header and program
 *   headers (read from the header mapped at the load address, which must
 *   name the table the loader reports, and taken by type, flags and range:
 *   notes, empty entries and a non-executable segment a packaging tool
 *   adds aside), each dynamic symbol by content (name, type, binding,
 *   visibility, defined or not, value, size, version) and every dynamic
 *   entry but the run path, DT_DEBUG and the addresses of the string,
 *   symbol, hash and version tables (covered by content); the library is
 *   linked with -z now and -z relro, so every import is bound at load
 *   and its slots are read-only. On Windows the header fields the
 *   loader leaves unchanged (data directories included), the import names,
 *   the base relocations and the CRT and TLS callback lists, alike wherever
 *   the DLL is loaded. Before that, ahead of the C runtime's start-up, the
 *   DLL's entry point refuses a copy whose relocations did not come out as
 *   stamped (its image base changed in the header, its relocation table
 *   moved): LoadLibrary fails, and nothing of the copy has started.
 *   strip, objcopy, cmake --install --strip, patchelf (--set-rpath,
 *   --add-rpath, --shrink-rpath, --remove-rpath) and chrpath (-r, -d) keep
 *   the value valid. Not covered: writable data, and a file deliberately
 *   stamped again (the key is fixed, so the check finds damage and edits,
 *   not a rewrite that also rewrites the value). A failed check is logged
 *   as "RUN_POST_TEST CryptoIntegrityTest failed" (source TessarineNoFips)
 *   and fails the start before any known-answer test runs.
 *   A failed start, or a fatal failure met by any call,
 *   disables it until the process ends: every export that checks the state
 *   answers 50100 and nothing leaves that state. The start at load runs
 *   before a host can install a log callback, so check
 *   cryptoImpl_isInitialized after loading.
 *
 * STATUS CODES
 *   Exports answer a CRYPTOIMPL_* status code, 0 on success; the exceptions
 *   are cryptoImpl_isInitialized, the four length exports and the logging
 *   exports. Every export that answers a status code, except
 *   cryptoImpl_initialize and cryptoImpl_shutdown, checks in this order and
 *   answers the first that applies, before it does any work:
 *     50005  the library is uninitialised;
 *     50100  the library is disabled;
 *     50003  a pointer argument is NULL (every pointer is required unless
 *            its comment says it may be NULL);
 *     50004  a length, size or count is out of its range.
 *   The comments below name the ranges and the further codes of each
 *   export. Codes that several exports share:
 *     50001  Crypto++ failed (logged), or as the export says;
 *     50006  a memory allocation failed;
 *     50011  the platform random source failed (logged); the library stays
 *            ready and the call may be repeated;
 *     50005  also from a ready library, when cryptoImpl_shutdown on another
 *            thread stopped what the call was using (see THREADS);
 *     50100  also from a ready library, when the call met a fatal failure;
 *            the library is then disabled for every thread.
 *   On any status but 0 nothing is written to the caller's outputs and a
 *   buffer transformed in place keeps its contents, except where an export
 *   says otherwise.
 *
 * MEMORY
 *   The caller owns every buffer it passes in; the library touches only the
 *   bytes the export names and keeps no pointer to them after it returns.
 *   A buffer the library hands out (through a uint8_t ** argument) belongs
 *   to the caller, who releases it once with cryptoImpl_free, or with
 *   cryptoImpl_freeSecure to zero it first (advised for plaintexts and
 *   private keys), never with free() or any other allocator. RSA key
 *   handles also belong to the caller and are released with
 *   cryptoImpl_rsa_releasePrivateKey or cryptoImpl_rsa_releasePublicKey.
 *   Buffers and handles stay valid across cryptoImpl_shutdown and a new
 *   cryptoImpl_initialize, but the release exports, having the state check,
 *   release only while the library is ready: release what you hold before
 *   shutting down or unloading. Nothing can be released once it is disabled.
 *
 * THREADS
 *   The library starts no thread. Any thread may call any export at any
 *   time, also while other threads are inside the library:
 *   - The exports take two locks only: one serialises cryptoImpl_initialize
 *     and cryptoImpl_shutdown against each other, the pool's own serialises
 *     cryptoImpl_srand, cryptoImpl_resizeDrbgPool and the pool's start and
 *     stop. Every other export runs without a lock. Random bytes
 *     (cryptoImpl_rand, IVs, RSA) come from a free generator of the pool,
 *     claimed without a lock; while all are busy a thread yields.
 *   - Any number of calls may use one RSA key handle at once: they only
 *     read it. A handle, or a buffer the library handed out, must not be
 *     released while another call uses it, nor used after its release.
 *   - A buffer that a call writes must not be used by another call or
 *     thread until that call returns.
 *   - cryptoImpl_initialize and cryptoImpl_shutdown do not wait for calls in
 *     flight. A call that passed its state check before a shutdown either
 *     completes or answers 50005 (an RSA call that was drawing random bytes:
 *     50001, logged); it never touches freed state.
 *   - A call that disables the library does so for every thread; calls
 *     already past their state check finish.
 *   - The library must not be unloaded (dlclose, FreeLibrary) while a
 *     thread is inside an export or a log callback. A process may exit
 *     while its threads are inside exports: the DLL's detach at process
 *     exit does not wait for threads the exit has already ended, and
 *     frees nothing (the process is going away).
 *   - Calls made after the library's end (on Windows from another DLL's
 *     detach after the library's at process exit, on Linux from an atexit
 *     handler or destructor that runs after the library's destructors)
 *     answer by the state the library ended in. If it was ready (or shut
 *     down), it is now shut down: the state-checked exports answer 50005
 *     and cryptoImpl_shutdown answers 0. If it was disabled (a failed
 *     self-test, a fatal failure), it stays so: they and
 *     cryptoImpl_shutdown answer 50100. cryptoImpl_initialize answers
 *     50100 either way and disables it, after which they answer 50100.
 *   - On Linux, the child of fork() may go on using the library; its random
 *     bytes, and the counters of its AES-CTR IVs, are its own.
 *   Log callbacks: see LOGGING.
 */
#ifndef TESSARINE_H
#define TESSARINE_H

#include <stdint.h>

/* On Windows the DLL exports exactly the functions marked here; elsewhere
 * everything else is hidden. */
#if defined(_WIN32)
#if defined(TESSARINE_BUILDING_LIBRARY)
#define TESSARINE_API __declspec(dllexport)
#else
#define TESSARINE_API __declspec(dllimport)
#endif
#elif defined(TESSARINE_BUILDING_LIBRARY)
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
/* clang-format off */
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
/* clang-format on */

/* ---------------------------------------------------------------------
 * Life cycle
 *
 * Loading and unloading make these calls; a host rarely needs them.
 * ------------------------------------------------------------------- */

/* Runs the power-up self-tests, then starts the generator pool (4
 * generators) and the RSA object. 0 when the library is ready, also when
 * it already was. 50100 when it is disabled: it already was, a self-test
 * or the start failed (logged), a call on another thread disabled it
 * meanwhile, or the call came after the library's end (see THREADS).
 * Blocks while cryptoImpl_shutdown runs. */
TESSARINE_API uint32_t cryptoImpl_initialize(void);

/* Stops the generator pool and the RSA object and returns the library to
 * the uninitialised state, from which cryptoImpl_initialize starts it
 * again. 0 from the ready or uninitialised state; 50100 when disabled
 * (nothing changes; also when a call disabled it meanwhile). Blocks while
 * cryptoImpl_initialize runs; calls in flight: see THREADS. */
TESSARINE_API uint32_t cryptoImpl_shutdown(void);

/* 1 when the library is ready, 0 when uninitialised or disabled. Not a
 * status code; no state check, no lock. */
TESSARINE_API uint32_t cryptoImpl_isInitialized(void);

/* ---------------------------------------------------------------------
 * Status texts and memory release
 * ------------------------------------------------------------------- */

/* Writes the text of code into buffer (bufferLength bytes, 1 or more),
 * cut to bufferLength - 1 characters and always zero-terminated; a cut is
 * not reported. 135 bytes hold every text whole. A code without a text of
 * its own gets "Unknown / unrecognized error code (<code as int32>).". */
TESSARINE_API uint32_t cryptoImpl_getErrorCodeString(uint32_t code, char *buffer, uint32_t bufferLength);

/* Releases a buffer that the library handed out and that was not released
 * before; the library cannot check either. */
TESSARINE_API uint32_t cryptoImpl_free(void *buffer);

/* Zeroes the first length bytes of a buffer that the library handed out,
 * then releases it as cryptoImpl_free does. length is 1 up to the buffer's
 * size: the length reported with it (for cryptoImpl_rsa_decrypt, k - 42).
 * 0 answers 50004 and releases nothing. */
TESSARINE_API uint32_t cryptoImpl_freeSecure(void *buffer, uint32_t length);

/* ---------------------------------------------------------------------
 * Logging
 *
 * Severities: 0 TRACE, 1 DEBUG, 2 INFO, 3 WARN, 4 ERROR, 5 FATAL; the
 * library itself logs at 4 and 5. A message reaches the callbacks when its
 * severity is at least the threshold (initially 3, so every message). With
 * both callbacks installed both are called, the simple one first.
 *
 * The four logging exports have no state check: they work in every state,
 * from any thread, at any time. Callbacks run on the thread whose call
 * logs, on several threads at once, and possibly while the library holds
 * one of its locks: a callback must not call cryptoImpl_initialize,
 * cryptoImpl_shutdown, cryptoImpl_srand or cryptoImpl_resizeDrbgPool, nor
 * wait for a thread that is inside the library. Texts passed to a
 * callback are valid only during the call. A call in flight on another
 * thread may still use a callback just after it was replaced or removed.
 * ------------------------------------------------------------------- */

/* Receives "CRYPTO [<source file>:<line>] <message>". */
typedef void (*cryptoImpl_LogSimpleCallback)(int32_t severity, const char *line);

/* Receives the parts: component is always "CRYPTO". */
typedef void (*cryptoImpl_LogFullCallback)(int32_t severity, const char *component, int32_t line,
                                           const char *sourceFile, const char *message);

/* Installs a callback, replacing the previous one; NULL removes it. */
TESSARINE_API void cryptoImpl_setLogSimpleCallback(cryptoImpl_LogSimpleCallback callback);
TESSARINE_API void cryptoImpl_setLogFullCallback(cryptoImpl_LogFullCallback callback);

/* Sets the severity threshold; any value is accepted (negative: everything,
 * 6 or more: nothing). */
TESSARINE_API void cryptoImpl_setLogVerbosity(int32_t verbosity);

/* "TRACE" ... "FATAL", or "UNKNOWN" for any other value; never NULL. A
 * constant text owned by the library: do not change or release it. */
TESSARINE_API const char *cryptoImpl_getLogSeverityString(uint32_t severity);

/* ---------------------------------------------------------------------
 * Hashes, HMACs and key derivation
 *
 * One-shot, into the caller's buffer; no allocation, no random bytes.
 * ------------------------------------------------------------------- */

/* SHA-256 of length bytes at data (length 0 is the empty message; data
 * must still not be NULL) into 32 bytes at digest. */
TESSARINE_API uint32_t cryptoImpl_sha256(const uint8_t *data, uint32_t length, uint8_t *digest);

/* SHA-512, as cryptoImpl_sha256, into 64 bytes at digest. */
TESSARINE_API uint32_t cryptoImpl_sha512(const uint8_t *data, uint32_t length, uint8_t *digest);

/* HMAC-SHA-256 of length bytes at data (0 allowed) under keyLength bytes
 * at key (1 or more, any length) into 32 bytes at mac. */
TESSARINE_API uint32_t cryptoImpl_hmacSha256(const uint8_t *data, uint32_t length, const uint8_t *key,
                                             uint32_t keyLength, uint8_t *mac);

/* HMAC-SHA-512, as cryptoImpl_hmacSha256, into 64 bytes at mac. */
TESSARINE_API uint32_t cryptoImpl_hmacSha512(const uint8_t *data, uint32_t length, const uint8_t *key,
                                             uint32_t keyLength, uint8_t *mac);

/* PBKDF2 with HMAC-SHA-256 into outputLength (1 or more) bytes at output.
 * passwordLength and saltLength are 0 or more (the pointers must still not
 * be NULL); negative lengths answer 50004. An iteration count of 0 runs
 * one. */
TESSARINE_API uint32_t cryptoImpl_pbkdf2(const uint8_t *password, int32_t passwordLength, const uint8_t *salt,
                                         int32_t saltLength, uint8_t *output, int32_t outputLength,
                                         uint32_t iterations);

/* ---------------------------------------------------------------------
 * Random bytes
 * ------------------------------------------------------------------- */

/* Does nothing: the platform source needs no seeding. 0 when ready. */
TESSARINE_API uint32_t cryptoImpl_srandAuto(void);

/* Offers 32 bytes at seed (cryptoImpl_randLen) to every generator of the
 * pool. The platform generators take no seed, so a successful call changes
 * no output. Takes the pool's lock and waits for each generator to be
 * free. */
TESSARINE_API uint32_t cryptoImpl_srand(const uint8_t *seed);

/* Writes 32 random bytes (cryptoImpl_randLen) to output, without a lock.
 * 50011 when the platform source fails. */
TESSARINE_API uint32_t cryptoImpl_rand(uint8_t *output);

/* Sets the number of generators in the pool, 1 to 50 (4 after
 * initialisation); other sizes answer 50004 (logged) and keep the pool.
 * Growing keeps the existing generators; shrinking waits for threads
 * drawing from the ones it removes. 50006 when memory runs out while
 * growing: the pool keeps its size. 50100 when a new generator cannot
 * start: the pool is released and the library disabled. */
TESSARINE_API uint32_t cryptoImpl_resizeDrbgPool(uint16_t size);

/* ---------------------------------------------------------------------
 * AES-256: CTR and ECB in place, GCM into library-allocated buffers
 * ------------------------------------------------------------------- */

/* Sizes in bytes: AES key 32, IV 16, GCM tag 16, cryptoImpl_rand output
 * 32. Constants: no state check, any state, any thread. */
TESSARINE_API uint32_t cryptoImpl_keyLen(void);
TESSARINE_API uint32_t cryptoImpl_ivLen(void);
TESSARINE_API uint32_t cryptoImpl_tagLen(void);
TESSARINE_API uint32_t cryptoImpl_randLen(void);

/* AES-256-CTR over length (1 or more) bytes at data, in place, with the 32
 * bytes at key. iv is 16 bytes: the initial counter block, which counts up
 * as one 128-bit big-endian number. Encryption chooses it (time, 4 random
 * bytes and a process-wide counter: no two encryptions of a process share
 * one) and writes it to iv; decryption reads it back. Encryption may
 * answer 50011 from drawing the IV, with iv and data untouched; on 50001
 * it may already have written iv, but data is unchanged. */
TESSARINE_API uint32_t cryptoImpl_encryptAesCtr(uint8_t *data, uint32_t length, const uint8_t *key, uint8_t *iv);
TESSARINE_API uint32_t cryptoImpl_decryptAesCtr(uint8_t *data, uint32_t length, const uint8_t *key, const uint8_t *iv);

/* AES-256-ECB over length bytes at data, in place, with the 32 bytes at
 * key; length must be a non-zero multiple of 16 (else 50004). */
TESSARINE_API uint32_t cryptoImpl_encryptAesEcb(uint8_t *data, uint32_t length, const uint8_t *key);
TESSARINE_API uint32_t cryptoImpl_decryptAesEcb(uint8_t *data, uint32_t length, const uint8_t *key);

/* AES-256-GCM (standard GCM with a 16-byte IV) of length bytes at data,
 * 1 to 2^32 - 17, with the 32 bytes at key. aad may be NULL: a NULL aad or
 * an aadLength of 0 means no AAD. Draws a random IV and writes its 16
 * bytes to iv. *output receives a new buffer of length + 16 bytes, the
 * ciphertext followed by the 16-byte tag, and *outputLength its length.
 * 50011 when drawing the IV fails. On failure iv, *output and
 * *outputLength are untouched. */
TESSARINE_API uint32_t cryptoImpl_encryptAesGcm(const uint8_t *data, uint32_t length, const uint8_t *key,
                                                const uint8_t *aad, uint32_t aadLength, uint8_t *iv, uint8_t **output,
                                                uint32_t *outputLength);

/* Opens what cryptoImpl_encryptAesGcm made: data holds the ciphertext
 * followed by the tag (length 17 or more), with the key, AAD and 16-byte
 * iv of the encryption. *output receives a new buffer of the length - 16
 * plaintext bytes, and *outputLength that length. A tag that does not
 * verify (wrong key, IV, AAD, ciphertext or tag) answers 50001 (logged)
 * and hands out no plaintext. */
TESSARINE_API uint32_t cryptoImpl_decryptAesGcm(const uint8_t *data, uint32_t length, const uint8_t *key,
                                                const uint8_t *aad, uint32_t aadLength, const uint8_t *iv,
                                                uint8_t **output, uint32_t *outputLength);

/* ---------------------------------------------------------------------
 * RSA
 *
 * Keys cross the interface as opaque handles of two kinds: private (from
 * cryptoImpl_rsa_generatePrivateKey or cryptoImpl_rsa_loadPrivateKeyBer)
 * and public (from cryptoImpl_rsa_generatePublicKey or
 * cryptoImpl_rsa_loadPublicKeyBer). A private handle also serves where a
 * public key is used; a public handle given to sign or decrypt answers
 * 50001 (logged). k is the modulus length in bytes (256 for 2048 bits, 384
 * for 3072).
 *
 * Besides the codes each export names, every RSA export may answer 50005
 * (logged) when a shutdown stopped the RSA object after its state check;
 * all but the two release exports may answer 50001 when Crypto++ or the
 * random source fails (logged), 50006 when memory runs out and 50002 for
 * any other failure (logged).
 * ------------------------------------------------------------------- */
typedef struct cryptoImpl_RsaKey cryptoImpl_RsaKey;

/* Generates a key pair of bits 2048 or 3072 (other sizes: 50004), public
 * exponent 17, and stores a new private handle in *key. The key passes a
 * full validation, else 50007 (logged). 50100 (logged) when Crypto++
 * reports a self-test failure: the library is disabled. */
TESSARINE_API uint32_t cryptoImpl_rsa_generatePrivateKey(cryptoImpl_RsaKey **key, uint32_t bits);

/* Stores in *publicKey a new public handle with the modulus and public
 * exponent of privateKey (a handle of either kind, only read). Each call
 * gives a handle of its own to release. 50007 when the result fails
 * validation; 50100 as for generation. */
TESSARINE_API uint32_t cryptoImpl_rsa_generatePublicKey(cryptoImpl_RsaKey *privateKey, cryptoImpl_RsaKey **publicKey);

/* Destroys the key behind a handle; either export takes either kind. The
 * handle is then invalid. */
TESSARINE_API uint32_t cryptoImpl_rsa_releasePrivateKey(cryptoImpl_RsaKey *key);
TESSARINE_API uint32_t cryptoImpl_rsa_releasePublicKey(cryptoImpl_RsaKey *key);

/* Key import and export. Private keys travel as PKCS#8 PrivateKeyInfo,
 * public keys as X.509 SubjectPublicKeyInfo; encoding selects the form:
 * 0 raw bytes, 1 hexadecimal text (read in either case, written upper-case
 * without separators), 2 Base64 text (written in lines of 72 characters,
 * each ended by a line feed). Text input skips characters outside its
 * alphabet; length counts characters. Any other encoding answers 50001. */

/* Reads a BER private key from length (1 or more) bytes at data, validates
 * it and stores a new private handle in *key. Any modulus size is
 * accepted. Input that is not such a key answers 50001 (logged); a key
 * that decodes but fails validation, 50007. */
TESSARINE_API uint32_t cryptoImpl_rsa_loadPrivateKeyBer(const uint8_t *data, uint32_t length, uint32_t encoding,
                                                        cryptoImpl_RsaKey **key);

/* As cryptoImpl_rsa_loadPrivateKeyBer, for a public key and a new public
 * handle. */
TESSARINE_API uint32_t cryptoImpl_rsa_loadPublicKeyBer(const uint8_t *data, uint32_t length, uint32_t encoding,
                                                       cryptoImpl_RsaKey **key);

/* Writes the key behind a handle as DER in the chosen form into a new
 * buffer (*output, *outputLength; not zero-terminated): a private handle
 * as PKCS#8, a public handle as X.509. On 50006 (no memory for the buffer)
 * *outputLength holds the size and *output is NULL. */
TESSARINE_API uint32_t cryptoImpl_rsa_savePrivateKeyDer(uint8_t **output, uint32_t *outputLength, uint32_t encoding,
                                                        cryptoImpl_RsaKey *key);

/* As cryptoImpl_rsa_savePrivateKeyDer, but always writes the public part
 * (X.509), whichever kind the handle is. */
TESSARINE_API uint32_t cryptoImpl_rsa_savePublicKeyDer(uint8_t **output, uint32_t *outputLength, uint32_t encoding,
                                                       cryptoImpl_RsaKey *key);

/* Signatures: RSASSA-PSS with SHA-256, MGF1-SHA-256 and a 32-byte salt.
 * Encryption: RSAES-OAEP with SHA-1, MGF1-SHA-1 and an empty label. */

/* Signs messageLength (1 or more) bytes at message with a private handle.
 * *signature receives a new buffer of k bytes, *signatureLength k. On
 * 50006 (no memory for the buffer) *signatureLength holds k and
 * *signature is NULL. */
TESSARINE_API uint32_t cryptoImpl_rsa_sign(cryptoImpl_RsaKey *key, const uint8_t *message, uint32_t messageLength,
                                           uint8_t **signature, uint32_t *signatureLength);

/* 0 when the signature (exactly k bytes, a value below the modulus) is
 * valid for the message under the key's public part; 50008 otherwise,
 * without a log line. Both lengths must be 1 or more. Draws no random
 * bytes. */
TESSARINE_API uint32_t cryptoImpl_rsa_verify(cryptoImpl_RsaKey *key, const uint8_t *message, uint32_t messageLength,
                                             const uint8_t *signature, uint32_t signatureLength);

/* Encrypts 1 to k - 42 bytes at plaintext under the key's public part;
 * longer plaintexts answer 50004. *ciphertext receives a new buffer of k
 * bytes, *ciphertextLength k. */
TESSARINE_API uint32_t cryptoImpl_rsa_encrypt(cryptoImpl_RsaKey *key, const uint8_t *plaintext,
                                              uint32_t plaintextLength, uint8_t **ciphertext,
                                              uint32_t *ciphertextLength);

/* Decrypts a ciphertext of exactly k bytes (other lengths: 50004) with a
 * private handle; one that does not decode answers 50001. *plaintext
 * receives a new buffer of k - 42 bytes whose first *plaintextLength bytes
 * are the plaintext; to wipe all of it, give cryptoImpl_freeSecure
 * k - 42. */
TESSARINE_API uint32_t cryptoImpl_rsa_decrypt(cryptoImpl_RsaKey *key, const uint8_t *ciphertext,
                                              uint32_t ciphertextLength, uint8_t **plaintext,
                                              uint32_t *plaintextLength);

#ifdef __cplusplus
}
#endif

#endif /* TESSARINE_H */
