// Every export against hostile arguments: NULL in each pointer position,
// zero and extreme lengths, selectors and sizes out of range, in each
// library state. Each answers its code, writes nothing to the caller's
// locations, logs only where its operation says so, and does not crash.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/library_state_guard.h"
#include "support/log_capture.h"
#include "tessarine.h"

namespace {

uint8_t* const kPoisonPointer = reinterpret_cast<uint8_t*>(0x5A5A5A5A);
cryptoImpl_RsaKey* const kPoisonKey = reinterpret_cast<cryptoImpl_RsaKey*>(0x6B6B6B6B);

// Everything an export may write to, filled with markers before each call.
struct Locations {
    uint8_t data[64];
    uint8_t iv[16];
    uint8_t* out;
    uint32_t outLength;
    cryptoImpl_RsaKey* keyOut;

    void reset() {
        std::memset(data, 0xEE, sizeof data);
        std::memset(iv, 0xDD, sizeof iv);
        out = kPoisonPointer;
        outLength = 0xA5A5A5A5;
        keyOut = kPoisonKey;
    }
    bool untouched() const {
        for (uint8_t b : data)
            if (b != 0xEE) return false;
        for (uint8_t b : iv)
            if (b != 0xDD) return false;
        return out == kPoisonPointer && outLength == 0xA5A5A5A5 && keyOut == kPoisonKey;
    }
};

struct HostileCase {
    std::string name;
    std::function<uint32_t(Locations&)> call;
    uint32_t expected;  // in the ready state
    bool logs = false;  // the refusal has a log line of its own
};

class HostileArguments : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(cryptoImpl_rsa_generatePrivateKey(&s_private, 2048), 0u);
        ASSERT_EQ(cryptoImpl_rsa_generatePublicKey(s_private, &s_public), 0u);
    }
    static void TearDownTestSuite() {
        cryptoImpl_rsa_releasePublicKey(s_public);
        cryptoImpl_rsa_releasePrivateKey(s_private);
    }

    static void sweep(const std::vector<HostileCase>& cases) {
        for (const HostileCase& c : cases) {
            for (uint32_t state : {kStateUninitialized, kStateReady, kStateDisabled}) {
                Locations where;
                where.reset();
                LogCapture log;
                uint32_t status;
                {
                    ScopedLibraryState scoped(state);
                    status = c.call(where);
                }
                uint32_t expected = state == kStateUninitialized ? CRYPTOIMPL_ERROR_NOT_INITIALIZED
                                    : state == kStateDisabled    ? CRYPTOIMPL_ERROR_FATAL
                                                                 : c.expected;
                EXPECT_EQ(status, expected) << c.name << " in state " << state;
                EXPECT_TRUE(where.untouched()) << c.name << " in state " << state << " wrote to the caller";
                bool mayLog = state == kStateReady && c.logs;
                EXPECT_EQ(log.count() != 0, mayLog) << c.name << " in state " << state;
            }
        }
    }

    static cryptoImpl_RsaKey* s_private;
    static cryptoImpl_RsaKey* s_public;
};

cryptoImpl_RsaKey* HostileArguments::s_private = nullptr;
cryptoImpl_RsaKey* HostileArguments::s_public = nullptr;

constexpr uint32_t kNull = CRYPTOIMPL_ERROR_NULL_POINTER;
constexpr uint32_t kInvalid = CRYPTOIMPL_ERROR_INVALID_INPUT;
const uint8_t kBytes[512] = {1, 2, 3};

TEST_F(HostileArguments, CoreAndHashes) {
    sweep({
        {"getErrorCodeString NULL", [](Locations&) { return cryptoImpl_getErrorCodeString(0, nullptr, 10); }, kNull},
        {"getErrorCodeString 0",
         [](Locations& w) { return cryptoImpl_getErrorCodeString(0, reinterpret_cast<char*>(w.data), 0); }, kInvalid},
        {"free NULL", [](Locations&) { return cryptoImpl_free(nullptr); }, kNull},
        {"freeSecure NULL", [](Locations&) { return cryptoImpl_freeSecure(nullptr, UINT32_MAX); }, kNull},
        {"freeSecure 0", [](Locations& w) { return cryptoImpl_freeSecure(w.data, 0); }, kInvalid},
        {"sha256 data", [](Locations& w) { return cryptoImpl_sha256(nullptr, 0, w.data); }, kNull},
        {"sha256 digest", [](Locations&) { return cryptoImpl_sha256(kBytes, 1, nullptr); }, kNull},
        {"sha512 data", [](Locations& w) { return cryptoImpl_sha512(nullptr, UINT32_MAX, w.data); }, kNull},
        {"sha512 digest", [](Locations&) { return cryptoImpl_sha512(kBytes, 1, nullptr); }, kNull},
        {"hmacSha256 data", [](Locations& w) { return cryptoImpl_hmacSha256(nullptr, 1, kBytes, 1, w.data); }, kNull},
        {"hmacSha256 key", [](Locations& w) { return cryptoImpl_hmacSha256(kBytes, 1, nullptr, 0, w.data); }, kNull},
        {"hmacSha256 mac", [](Locations&) { return cryptoImpl_hmacSha256(kBytes, 1, kBytes, 1, nullptr); }, kNull},
        {"hmacSha256 key 0", [](Locations& w) { return cryptoImpl_hmacSha256(kBytes, 1, kBytes, 0, w.data); },
         kInvalid},
        {"hmacSha512 data", [](Locations& w) { return cryptoImpl_hmacSha512(nullptr, 1, kBytes, 1, w.data); }, kNull},
        {"hmacSha512 key", [](Locations& w) { return cryptoImpl_hmacSha512(kBytes, 1, nullptr, 1, w.data); }, kNull},
        {"hmacSha512 mac", [](Locations&) { return cryptoImpl_hmacSha512(kBytes, 1, kBytes, 1, nullptr); }, kNull},
        {"hmacSha512 key 0", [](Locations& w) { return cryptoImpl_hmacSha512(kBytes, 1, kBytes, 0, w.data); },
         kInvalid},
        {"pbkdf2 password", [](Locations& w) { return cryptoImpl_pbkdf2(nullptr, 1, kBytes, 1, w.data, 16, 1); },
         kNull},
        {"pbkdf2 salt", [](Locations& w) { return cryptoImpl_pbkdf2(kBytes, 1, nullptr, 1, w.data, 16, 1); }, kNull},
        {"pbkdf2 output", [](Locations&) { return cryptoImpl_pbkdf2(kBytes, 1, kBytes, 1, nullptr, 16, 1); }, kNull},
        {"pbkdf2 password -1", [](Locations& w) { return cryptoImpl_pbkdf2(kBytes, -1, kBytes, 1, w.data, 16, 1); },
         kInvalid},
        {"pbkdf2 salt min", [](Locations& w) { return cryptoImpl_pbkdf2(kBytes, 1, kBytes, INT32_MIN, w.data, 16, 1); },
         kInvalid},
        {"pbkdf2 output 0", [](Locations& w) { return cryptoImpl_pbkdf2(kBytes, 1, kBytes, 1, w.data, 0, UINT32_MAX); },
         kInvalid},
        {"pbkdf2 output min",
         [](Locations& w) { return cryptoImpl_pbkdf2(kBytes, 1, kBytes, 1, w.data, INT32_MIN, 1); }, kInvalid},
    });
}

TEST_F(HostileArguments, RandomAndAes) {
    sweep({
        {"srand NULL", [](Locations&) { return cryptoImpl_srand(nullptr); }, kNull},
        {"rand NULL", [](Locations&) { return cryptoImpl_rand(nullptr); }, kNull},
        {"resizeDrbgPool 0", [](Locations&) { return cryptoImpl_resizeDrbgPool(0); }, kInvalid, true},
        {"resizeDrbgPool 51", [](Locations&) { return cryptoImpl_resizeDrbgPool(51); }, kInvalid, true},
        {"resizeDrbgPool max", [](Locations&) { return cryptoImpl_resizeDrbgPool(UINT16_MAX); }, kInvalid, true},
        {"encryptAesCtr data", [](Locations& w) { return cryptoImpl_encryptAesCtr(nullptr, 16, kBytes, w.iv); }, kNull},
        {"encryptAesCtr key", [](Locations& w) { return cryptoImpl_encryptAesCtr(w.data, 16, nullptr, w.iv); }, kNull},
        {"encryptAesCtr iv", [](Locations& w) { return cryptoImpl_encryptAesCtr(w.data, 16, kBytes, nullptr); }, kNull},
        {"encryptAesCtr 0", [](Locations& w) { return cryptoImpl_encryptAesCtr(w.data, 0, kBytes, w.iv); }, kInvalid},
        {"decryptAesCtr data", [](Locations& w) { return cryptoImpl_decryptAesCtr(nullptr, 16, kBytes, w.iv); }, kNull},
        {"decryptAesCtr key", [](Locations& w) { return cryptoImpl_decryptAesCtr(w.data, 16, nullptr, w.iv); }, kNull},
        {"decryptAesCtr iv", [](Locations& w) { return cryptoImpl_decryptAesCtr(w.data, 16, kBytes, nullptr); }, kNull},
        {"decryptAesCtr 0", [](Locations& w) { return cryptoImpl_decryptAesCtr(w.data, 0, kBytes, w.iv); }, kInvalid},
        {"encryptAesEcb data", [](Locations&) { return cryptoImpl_encryptAesEcb(nullptr, 16, kBytes); }, kNull},
        {"encryptAesEcb key", [](Locations& w) { return cryptoImpl_encryptAesEcb(w.data, 16, nullptr); }, kNull},
        {"encryptAesEcb 0", [](Locations& w) { return cryptoImpl_encryptAesEcb(w.data, 0, kBytes); }, kInvalid},
        {"encryptAesEcb 17", [](Locations& w) { return cryptoImpl_encryptAesEcb(w.data, 17, kBytes); }, kInvalid},
        {"encryptAesEcb max", [](Locations& w) { return cryptoImpl_encryptAesEcb(w.data, UINT32_MAX, kBytes); },
         kInvalid},
        {"decryptAesEcb data", [](Locations&) { return cryptoImpl_decryptAesEcb(nullptr, 16, kBytes); }, kNull},
        {"decryptAesEcb key", [](Locations& w) { return cryptoImpl_decryptAesEcb(w.data, 16, nullptr); }, kNull},
        {"decryptAesEcb 15", [](Locations& w) { return cryptoImpl_decryptAesEcb(w.data, 15, kBytes); }, kInvalid},
        {"decryptAesEcb max", [](Locations& w) { return cryptoImpl_decryptAesEcb(w.data, UINT32_MAX, kBytes); },
         kInvalid},
        {"encryptAesGcm data",
         [](Locations& w) {
             return cryptoImpl_encryptAesGcm(nullptr, 1, kBytes, nullptr, 0, w.iv, &w.out, &w.outLength);
         },
         kNull},
        {"encryptAesGcm key",
         [](Locations& w) {
             return cryptoImpl_encryptAesGcm(kBytes, 1, nullptr, nullptr, 0, w.iv, &w.out, &w.outLength);
         },
         kNull},
        {"encryptAesGcm iv",
         [](Locations& w) {
             return cryptoImpl_encryptAesGcm(kBytes, 1, kBytes, nullptr, 0, nullptr, &w.out, &w.outLength);
         },
         kNull},
        {"encryptAesGcm out",
         [](Locations& w) {
             return cryptoImpl_encryptAesGcm(kBytes, 1, kBytes, nullptr, 0, w.iv, nullptr, &w.outLength);
         },
         kNull},
        {"encryptAesGcm outLength",
         [](Locations& w) { return cryptoImpl_encryptAesGcm(kBytes, 1, kBytes, nullptr, 0, w.iv, &w.out, nullptr); },
         kNull},
        {"encryptAesGcm 0",
         [](Locations& w) {
             return cryptoImpl_encryptAesGcm(kBytes, 0, kBytes, kBytes, UINT32_MAX, w.iv, &w.out, &w.outLength);
         },
         kInvalid},
        {"encryptAesGcm 2^32-16",
         [](Locations& w) {
             return cryptoImpl_encryptAesGcm(kBytes, UINT32_MAX - 15, kBytes, nullptr, 0, w.iv, &w.out, &w.outLength);
         },
         kInvalid},
        {"encryptAesGcm max",
         [](Locations& w) {
             return cryptoImpl_encryptAesGcm(kBytes, UINT32_MAX, kBytes, nullptr, 0, w.iv, &w.out, &w.outLength);
         },
         kInvalid},
        {"decryptAesGcm data",
         [](Locations& w) {
             return cryptoImpl_decryptAesGcm(nullptr, 32, kBytes, nullptr, 0, w.iv, &w.out, &w.outLength);
         },
         kNull},
        {"decryptAesGcm key",
         [](Locations& w) {
             return cryptoImpl_decryptAesGcm(kBytes, 32, nullptr, nullptr, 0, w.iv, &w.out, &w.outLength);
         },
         kNull},
        {"decryptAesGcm iv",
         [](Locations& w) {
             return cryptoImpl_decryptAesGcm(kBytes, 32, kBytes, nullptr, 0, nullptr, &w.out, &w.outLength);
         },
         kNull},
        {"decryptAesGcm out",
         [](Locations& w) {
             return cryptoImpl_decryptAesGcm(kBytes, 32, kBytes, nullptr, 0, w.iv, nullptr, &w.outLength);
         },
         kNull},
        {"decryptAesGcm outLength",
         [](Locations& w) { return cryptoImpl_decryptAesGcm(kBytes, 32, kBytes, nullptr, 0, w.iv, &w.out, nullptr); },
         kNull},
        {"decryptAesGcm 0",
         [](Locations& w) {
             return cryptoImpl_decryptAesGcm(kBytes, 0, kBytes, nullptr, 0, w.iv, &w.out, &w.outLength);
         },
         kInvalid},
        {"decryptAesGcm 16",
         [](Locations& w) {
             return cryptoImpl_decryptAesGcm(kBytes, 16, kBytes, nullptr, 0, w.iv, &w.out, &w.outLength);
         },
         kInvalid},
    });
}

TEST_F(HostileArguments, Rsa) {
    cryptoImpl_RsaKey* priv = s_private;
    cryptoImpl_RsaKey* pub = s_public;
    sweep({
        {"generatePrivateKey out", [](Locations&) { return cryptoImpl_rsa_generatePrivateKey(nullptr, 1); }, kNull},
        {"generatePrivateKey 0", [](Locations& w) { return cryptoImpl_rsa_generatePrivateKey(&w.keyOut, 0); },
         kInvalid},
        {"generatePrivateKey 4096", [](Locations& w) { return cryptoImpl_rsa_generatePrivateKey(&w.keyOut, 4096); },
         kInvalid},
        {"generatePrivateKey max",
         [](Locations& w) { return cryptoImpl_rsa_generatePrivateKey(&w.keyOut, UINT32_MAX); }, kInvalid},
        {"generatePublicKey private", [](Locations& w) { return cryptoImpl_rsa_generatePublicKey(nullptr, &w.keyOut); },
         kNull},
        {"generatePublicKey out", [priv](Locations&) { return cryptoImpl_rsa_generatePublicKey(priv, nullptr); },
         kNull},
        {"releasePrivateKey NULL", [](Locations&) { return cryptoImpl_rsa_releasePrivateKey(nullptr); }, kNull},
        {"releasePublicKey NULL", [](Locations&) { return cryptoImpl_rsa_releasePublicKey(nullptr); }, kNull},
        {"loadPrivateKeyBer data",
         [](Locations& w) { return cryptoImpl_rsa_loadPrivateKeyBer(nullptr, 0, 0, &w.keyOut); }, kNull},
        {"loadPrivateKeyBer out", [](Locations&) { return cryptoImpl_rsa_loadPrivateKeyBer(kBytes, 1, 0, nullptr); },
         kNull},
        {"loadPrivateKeyBer 0", [](Locations& w) { return cryptoImpl_rsa_loadPrivateKeyBer(kBytes, 0, 0, &w.keyOut); },
         kInvalid},
        {"loadPrivateKeyBer selector 3",
         [](Locations& w) { return cryptoImpl_rsa_loadPrivateKeyBer(kBytes, 1, 3, &w.keyOut); },
         CRYPTOIMPL_ERROR_GENERAL},
        {"loadPublicKeyBer data",
         [](Locations& w) { return cryptoImpl_rsa_loadPublicKeyBer(nullptr, 1, 0, &w.keyOut); }, kNull},
        {"loadPublicKeyBer out", [](Locations&) { return cryptoImpl_rsa_loadPublicKeyBer(kBytes, 1, 0, nullptr); },
         kNull},
        {"loadPublicKeyBer 0", [](Locations& w) { return cryptoImpl_rsa_loadPublicKeyBer(kBytes, 0, 1, &w.keyOut); },
         kInvalid},
        {"loadPublicKeyBer selector max",
         [](Locations& w) { return cryptoImpl_rsa_loadPublicKeyBer(kBytes, 1, UINT32_MAX, &w.keyOut); },
         CRYPTOIMPL_ERROR_GENERAL},
        {"savePrivateKeyDer out",
         [priv](Locations& w) { return cryptoImpl_rsa_savePrivateKeyDer(nullptr, &w.outLength, 0, priv); }, kNull},
        {"savePrivateKeyDer outLength",
         [priv](Locations& w) { return cryptoImpl_rsa_savePrivateKeyDer(&w.out, nullptr, 0, priv); }, kNull},
        {"savePrivateKeyDer key",
         [](Locations& w) { return cryptoImpl_rsa_savePrivateKeyDer(&w.out, &w.outLength, 0, nullptr); }, kNull},
        {"savePrivateKeyDer selector 3",
         [priv](Locations& w) { return cryptoImpl_rsa_savePrivateKeyDer(&w.out, &w.outLength, 3, priv); },
         CRYPTOIMPL_ERROR_GENERAL},
        {"savePublicKeyDer out",
         [pub](Locations& w) { return cryptoImpl_rsa_savePublicKeyDer(nullptr, &w.outLength, 0, pub); }, kNull},
        {"savePublicKeyDer outLength",
         [pub](Locations& w) { return cryptoImpl_rsa_savePublicKeyDer(&w.out, nullptr, 0, pub); }, kNull},
        {"savePublicKeyDer key",
         [](Locations& w) { return cryptoImpl_rsa_savePublicKeyDer(&w.out, &w.outLength, 0, nullptr); }, kNull},
        {"savePublicKeyDer selector max",
         [pub](Locations& w) { return cryptoImpl_rsa_savePublicKeyDer(&w.out, &w.outLength, UINT32_MAX, pub); },
         CRYPTOIMPL_ERROR_GENERAL},
        {"sign key", [](Locations& w) { return cryptoImpl_rsa_sign(nullptr, kBytes, 1, &w.out, &w.outLength); }, kNull},
        {"sign message", [priv](Locations& w) { return cryptoImpl_rsa_sign(priv, nullptr, 0, &w.out, &w.outLength); },
         kNull},
        {"sign out", [priv](Locations& w) { return cryptoImpl_rsa_sign(priv, kBytes, 1, nullptr, &w.outLength); },
         kNull},
        {"sign outLength", [priv](Locations& w) { return cryptoImpl_rsa_sign(priv, kBytes, 1, &w.out, nullptr); },
         kNull},
        {"sign 0", [priv](Locations& w) { return cryptoImpl_rsa_sign(priv, kBytes, 0, &w.out, &w.outLength); },
         kInvalid},
        {"verify key", [](Locations&) { return cryptoImpl_rsa_verify(nullptr, kBytes, 1, kBytes, 256); }, kNull},
        {"verify message", [pub](Locations&) { return cryptoImpl_rsa_verify(pub, nullptr, 1, kBytes, 256); }, kNull},
        {"verify signature", [pub](Locations&) { return cryptoImpl_rsa_verify(pub, kBytes, 1, nullptr, 0); }, kNull},
        {"verify message 0", [pub](Locations&) { return cryptoImpl_rsa_verify(pub, kBytes, 0, kBytes, 256); },
         kInvalid},
        {"verify signature 0", [pub](Locations&) { return cryptoImpl_rsa_verify(pub, kBytes, 1, kBytes, 0); },
         kInvalid},
        {"verify signature max",
         [pub](Locations&) { return cryptoImpl_rsa_verify(pub, kBytes, 1, kBytes, UINT32_MAX); },
         CRYPTOIMPL_ERROR_SIGNATURE},
        {"verify signature 255",
         [pub](Locations&) { return cryptoImpl_rsa_verify(pub, kBytes, UINT32_MAX, kBytes, 255); },
         CRYPTOIMPL_ERROR_SIGNATURE},
        {"encrypt key", [](Locations& w) { return cryptoImpl_rsa_encrypt(nullptr, kBytes, 1, &w.out, &w.outLength); },
         kNull},
        {"encrypt plaintext",
         [pub](Locations& w) { return cryptoImpl_rsa_encrypt(pub, nullptr, 1, &w.out, &w.outLength); }, kNull},
        {"encrypt out", [pub](Locations& w) { return cryptoImpl_rsa_encrypt(pub, kBytes, 1, nullptr, &w.outLength); },
         kNull},
        {"encrypt outLength", [pub](Locations& w) { return cryptoImpl_rsa_encrypt(pub, kBytes, 1, &w.out, nullptr); },
         kNull},
        {"encrypt 0", [pub](Locations& w) { return cryptoImpl_rsa_encrypt(pub, kBytes, 0, &w.out, &w.outLength); },
         kInvalid},
        {"encrypt 215", [pub](Locations& w) { return cryptoImpl_rsa_encrypt(pub, kBytes, 215, &w.out, &w.outLength); },
         kInvalid},
        {"encrypt max",
         [pub](Locations& w) { return cryptoImpl_rsa_encrypt(pub, kBytes, UINT32_MAX, &w.out, &w.outLength); },
         kInvalid},
        {"decrypt key", [](Locations& w) { return cryptoImpl_rsa_decrypt(nullptr, kBytes, 256, &w.out, &w.outLength); },
         kNull},
        {"decrypt ciphertext",
         [priv](Locations& w) { return cryptoImpl_rsa_decrypt(priv, nullptr, 256, &w.out, &w.outLength); }, kNull},
        {"decrypt out",
         [priv](Locations& w) { return cryptoImpl_rsa_decrypt(priv, kBytes, 256, nullptr, &w.outLength); }, kNull},
        {"decrypt outLength",
         [priv](Locations& w) { return cryptoImpl_rsa_decrypt(priv, kBytes, 256, &w.out, nullptr); }, kNull},
        {"decrypt 0", [priv](Locations& w) { return cryptoImpl_rsa_decrypt(priv, kBytes, 0, &w.out, &w.outLength); },
         kInvalid},
        {"decrypt 255",
         [priv](Locations& w) { return cryptoImpl_rsa_decrypt(priv, kBytes, 255, &w.out, &w.outLength); }, kInvalid},
        {"decrypt 257",
         [priv](Locations& w) { return cryptoImpl_rsa_decrypt(priv, kBytes, 257, &w.out, &w.outLength); }, kInvalid},
        {"decrypt max",
         [priv](Locations& w) { return cryptoImpl_rsa_decrypt(priv, kBytes, UINT32_MAX, &w.out, &w.outLength); },
         kInvalid},
    });
}

// The exports without a state check answer the same in every state.
TEST(HostileArgumentsUnchecked, LengthsAndLoggingInEveryState) {
    for (uint32_t state : {kStateUninitialized, kStateReady, kStateDisabled}) {
        ScopedLibraryState scoped(state);
        EXPECT_EQ(cryptoImpl_keyLen(), 32u);
        EXPECT_EQ(cryptoImpl_ivLen(), 16u);
        EXPECT_EQ(cryptoImpl_tagLen(), 16u);
        EXPECT_EQ(cryptoImpl_randLen(), 32u);
        EXPECT_STREQ(cryptoImpl_getLogSeverityString(UINT32_MAX), "UNKNOWN");
        EXPECT_EQ(cryptoImpl_isInitialized(), state == kStateReady ? 1u : 0u);
        cryptoImpl_setLogVerbosity(INT32_MIN);
        cryptoImpl_setLogSimpleCallback(nullptr);
        cryptoImpl_setLogFullCallback(nullptr);
        cryptoImpl_setLogVerbosity(3);
    }
}

}  // namespace
