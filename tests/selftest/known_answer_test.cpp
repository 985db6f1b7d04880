// The nine power-up tests pass with the shipped vectors and fail with 50100
// when one byte of an expected value or of an input is changed: each case
// runs the same test over a copy of its vectors with one change, for the
// AES and RSA tests also in their second half alone.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "selftest/kat_vectors.h"
#include "selftest/post_run.h"
#include "support/library_state_guard.h"
#include "support/log_capture.h"
#include "tessarine.h"

namespace {

// Owns altered copies of vectors for one case; pointers into them stay
// valid for the case's lifetime.
class Tamper {
public:
    // A copy of length bytes with byte index flipped.
    const uint8_t* flip(const uint8_t* bytes, size_t length, size_t index) {
        m_copies.emplace_back(bytes, bytes + length);
        m_copies.back()[index] ^= 0x01;
        return m_copies.back().data();
    }
    const char* text(std::string value) {
        m_texts.push_back(std::move(value));
        return m_texts.back().c_str();
    }

private:
    std::list<std::vector<uint8_t>> m_copies;  // lists: growing them never moves a handed-out copy
    std::list<std::string> m_texts;
};

template <typename Row, size_t N>
std::vector<Row> rowsOf(const Row (&table)[N]) {
    return std::vector<Row>(table, table + N);
}

TEST(KnownAnswerTests, PassWithShippedVectorsWhateverTheLibraryState) {
    LogCapture log;
    const PowerUpTestList tests = shippedPowerUpTests();
    ASSERT_EQ(tests.count, 9u);
    for (uint32_t state : {kStateUninitialized, kStateReady, kStateDisabled}) {
        ScopedLibraryState scoped(state);
        for (size_t i = 0; i < tests.count; ++i) {
            EXPECT_EQ(tests.tests[i].run(), 0u) << tests.tests[i].name << " in state " << state;
            EXPECT_EQ(g_libraryState.load(), state) << tests.tests[i].name;
        }
    }
    EXPECT_EQ(log.count(), 0u);
}

TEST(KnownAnswerTests, OneChangedByteFails) {
    const struct {
        const char* what;
        std::function<uint32_t(Tamper&)> run;
    } cases[] = {
        {"SHA-256 digest of the empty message",
         [](Tamper& t) {
             auto rows = rowsOf(kSha256Kat);
             rows[0].digest = t.flip(rows[0].digest, 32, 0);
             return runSha256Kat(rows.data(), rows.size());
         }},
        {"SHA-256 message of row 2",
         [](Tamper& t) {
             auto rows = rowsOf(kSha256Kat);
             rows[1].message = t.flip(rows[1].message, 8, 7);
             return runSha256Kat(rows.data(), rows.size());
         }},
        {"SHA-512 digest of row 2, last byte",
         [](Tamper& t) {
             auto rows = rowsOf(kSha512Kat);
             rows[1].digest = t.flip(rows[1].digest, 64, 63);
             return runSha512Kat(rows.data(), rows.size());
         }},
        {"SHA-512 message of row 2",
         [](Tamper& t) {
             auto rows = rowsOf(kSha512Kat);
             rows[1].message = t.flip(rows[1].message, 8, 3);
             return runSha512Kat(rows.data(), rows.size());
         }},
        {"HMAC-SHA-256 MAC",
         [](Tamper& t) {
             auto rows = rowsOf(kHmacSha256Kat);
             rows[0].mac = t.flip(rows[0].mac, 32, 31);
             return runHmacSha256Kat(rows.data(), rows.size());
         }},
        {"HMAC-SHA-256 key",
         [](Tamper& t) {
             auto rows = rowsOf(kHmacSha256Kat);
             rows[0].key = t.flip(rows[0].key, rows[0].keyLength, 39);
             return runHmacSha256Kat(rows.data(), rows.size());
         }},
        {"HMAC-SHA-512 message",
         [](Tamper& t) {
             auto rows = rowsOf(kHmacSha512Kat);
             rows[0].message = t.flip(rows[0].message, rows[0].messageLength, 64);
             return runHmacSha512Kat(rows.data(), rows.size());
         }},
        {"HMAC-SHA-512 MAC",
         [](Tamper& t) {
             auto rows = rowsOf(kHmacSha512Kat);
             rows[0].mac = t.flip(rows[0].mac, 64, 0);
             return runHmacSha512Kat(rows.data(), rows.size());
         }},
        {"PBKDF2 derived key",
         [](Tamper& t) {
             auto rows = rowsOf(kPbkdf2Kat);
             rows[0].derivedKey = t.flip(rows[0].derivedKey, rows[0].derivedKeyLength, 19);
             return runPbkdf2Kat(rows.data(), rows.size());
         }},
        {"PBKDF2 salt",
         [](Tamper& t) {
             auto rows = rowsOf(kPbkdf2Kat);
             rows[0].salt = t.flip(rows[0].salt, rows[0].saltLength, 0);
             return runPbkdf2Kat(rows.data(), rows.size());
         }},
        {"PBKDF2 iteration count",
         [](Tamper&) {
             auto rows = rowsOf(kPbkdf2Kat);
             rows[0].iterations = 2;
             return runPbkdf2Kat(rows.data(), rows.size());
         }},
        {"AES-CTR ciphertext",
         [](Tamper& t) {
             AesCtrKat v = kAesCtrKat;
             v.ciphertext = t.flip(v.ciphertext, 16, 15);
             return runAesCtrKat(v);
         }},
        {"AES-CTR plaintext",
         [](Tamper& t) {
             AesCtrKat v = kAesCtrKat;
             v.plaintext = t.flip(v.plaintext, 16, 0);
             return runAesCtrKat(v);
         }},
        {"AES-CTR counter block",
         [](Tamper& t) {
             AesCtrKat v = kAesCtrKat;
             v.counter = t.flip(v.counter, 16, 15);
             return runAesCtrKat(v);
         }},
        {"AES-ECB ciphertext",
         [](Tamper& t) {
             AesEcbKat v = kAesEcbKat;
             v.ciphertext = t.flip(v.ciphertext, 16, 8);
             return runAesEcbKat(v);
         }},
        {"AES-ECB plaintext, a zero byte",
         [](Tamper& t) {
             AesEcbKat v = kAesEcbKat;
             v.plaintext = t.flip(v.plaintext, 16, 15);
             return runAesEcbKat(v);
         }},
        {"AES-ECB key",
         [](Tamper& t) {
             AesEcbKat v = kAesEcbKat;
             v.key = t.flip(v.key, 32, 31);
             return runAesEcbKat(v);
         }},
        {"AES-GCM ciphertext",
         [](Tamper& t) {
             AesGcmKat v = kAesGcmKat;
             v.ciphertext = t.flip(v.ciphertext, 16, 4);
             return runAesGcmKat(v);
         }},
        {"AES-GCM tag",
         [](Tamper& t) {
             AesGcmKat v = kAesGcmKat;
             v.tag = t.flip(v.tag, kAesGcmKatTagLength, 7);
             return runAesGcmKat(v);
         }},
        {"AES-GCM additional data",
         [](Tamper& t) {
             AesGcmKat v = kAesGcmKat;
             v.aad = t.flip(v.aad, kAesGcmKatAadLength, 0);
             return runAesGcmKat(v);
         }},
        {"AES-GCM IV",
         [](Tamper& t) {
             AesGcmKat v = kAesGcmKat;
             v.iv = t.flip(v.iv, kAesGcmKatIvLength, 11);
             return runAesGcmKat(v);
         }},
        {"AES-GCM plaintext",
         [](Tamper& t) {
             AesGcmKat v = kAesGcmKat;
             v.plaintext = t.flip(v.plaintext, 16, 9);
             return runAesGcmKat(v);
         }},
        {"RSA expected signature, one character",
         [](Tamper& t) {
             RsaPssKat v = kRsaPssKat;
             std::string text = v.signatureHex;
             text[400] = text[400] == '0' ? '1' : '0';
             v.signatureHex = t.text(text);
             return runRsaPssKat(v);
         }},
        {"RSA expected signature in lower case",
         [](Tamper& t) {
             RsaPssKat v = kRsaPssKat;
             std::string text = v.signatureHex;
             for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             v.signatureHex = t.text(text);
             return runRsaPssKat(v);
         }},
        {"RSA expected signature one character short",
         [](Tamper& t) {
             RsaPssKat v = kRsaPssKat;
             v.signatureHex = t.text(std::string(v.signatureHex).substr(1));
             return runRsaPssKat(v);
         }},
        {"RSA message",
         [](Tamper& t) {
             RsaPssKat v = kRsaPssKat;
             std::string message(v.message, v.messageLength);
             message[0] = 'i';
             v.message = t.text(message);
             return runRsaPssKat(v);
         }},
        {"RSA key DER, sequence tag",
         [](Tamper& t) {
             RsaPssKat v = kRsaPssKat;
             std::string text = v.privateKeyHex;
             text[1] = '1';  // 30 -> 31: not a SEQUENCE
             v.privateKeyHex = t.text(text);
             return runRsaPssKat(v);
         }},
        {"RSA key DER, cut short",
         [](Tamper& t) {
             RsaPssKat v = kRsaPssKat;
             v.privateKeyHex = t.text(std::string(v.privateKeyHex).substr(0, 3000));
             return runRsaPssKat(v);
         }},
        {"RSA key, a byte of the modulus",
         [](Tamper& t) {
             RsaPssKat v = kRsaPssKat;
             std::string text = v.privateKeyHex;
             text[200] = text[200] == 'A' ? 'B' : 'A';
             v.privateKeyHex = t.text(text);
             return runRsaPssKat(v);
         }},
    };
    LogCapture log;
    for (const auto& c : cases) {
        Tamper tamper;
        EXPECT_EQ(c.run(tamper), CRYPTOIMPL_ERROR_FATAL) << c.what;
    }
    EXPECT_EQ(log.count(), 0u);
}

// The first half (encryption, signing) runs over the shipped vectors and
// passes; only the second half (decryption, verification) sees the change,
// so a test that ignored its second half's result would pass these.
TEST(KnownAnswerTests, ChangeSeenOnlyBySecondHalfFails) {
    const struct {
        const char* what;
        std::function<uint32_t(Tamper&)> run;
    } cases[] = {
        {"AES-CTR decryption's ciphertext",
         [](Tamper& t) {
             AesCtrKat v = kAesCtrKat;
             v.ciphertext = t.flip(v.ciphertext, 16, 0);
             return runAesCtrKat(kAesCtrKat, v);
         }},
        {"AES-ECB decryption's expected plaintext",
         [](Tamper& t) {
             AesEcbKat v = kAesEcbKat;
             v.plaintext = t.flip(v.plaintext, 16, 7);
             return runAesEcbKat(kAesEcbKat, v);
         }},
        {"AES-GCM decryption's expected plaintext",
         [](Tamper& t) {
             AesGcmKat v = kAesGcmKat;
             v.plaintext = t.flip(v.plaintext, 16, 15);
             return runAesGcmKat(kAesGcmKat, v);
         }},
        {"AES-GCM decryption's tag",
         [](Tamper& t) {
             AesGcmKat v = kAesGcmKat;
             v.tag = t.flip(v.tag, kAesGcmKatTagLength, 0);
             return runAesGcmKat(kAesGcmKat, v);
         }},
        {"RSA verification's message",
         [](Tamper& t) {
             RsaPssKat v = kRsaPssKat;
             std::string message(v.message, v.messageLength);
             message.back() ^= 0x01;
             v.message = t.text(message);
             return runRsaPssKat(kRsaPssKat, v);
         }},
    };
    LogCapture log;
    for (const auto& c : cases) {
        Tamper tamper;
        EXPECT_EQ(c.run(tamper), CRYPTOIMPL_ERROR_FATAL) << c.what;
    }
    EXPECT_EQ(log.count(), 0u);
}

// The first mismatch ends a test: row 2 would fault if it were digested.
TEST(KnownAnswerTests, FirstMismatchEndsTheTest) {
    Tamper tamper;
    auto rows = rowsOf(kSha256Kat);
    rows[0].digest = tamper.flip(rows[0].digest, 32, 0);
    rows[1].message = nullptr;
    EXPECT_EQ(runSha256Kat(rows.data(), rows.size()), CRYPTOIMPL_ERROR_FATAL);
}

// A key Crypto++ cannot decode, and a negative message length, answer
// 50100 instead of throwing or reading out of bounds.
TEST(KnownAnswerTests, RefusedInputsAnswerFatalWithoutThrowing) {
    auto sha = rowsOf(kSha256Kat);
    sha[1].messageLength = -1;
    EXPECT_EQ(runSha256Kat(sha.data(), sha.size()), CRYPTOIMPL_ERROR_FATAL);

    RsaPssKat rsa = kRsaPssKat;
    rsa.privateKeyHex = "";
    EXPECT_EQ(runRsaPssKat(rsa), CRYPTOIMPL_ERROR_FATAL);
}

}  // namespace
