// The GCM known-answer test's own encrypt and decrypt functions, against
// OpenSSL: truncated tags, the tag fed first on decryption, damaged input.
#include <gtest/gtest.h>

#include <string>

#include "selftest/kat_vectors.h"
#include "selftest/openssl_reference.h"
#include "selftest/self_tests.h"
#include "tessarine.h"

namespace {

// The KAT functions take std::string, so vector bytes and raw arrays are copied into strings.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string text(const uint8_t* bytes, size_t length) { return std::string(bytes, bytes + length); }

// The key and plaintext lengths are fixed here at 32 and 16 bytes; the IV and additional data use
// the vector's length constants.
struct GcmInputs {
    std::string key = text(kAesGcmKat.key, 32);
    std::string iv = text(kAesGcmKat.iv, kAesGcmKatIvLength);
    std::string aad = text(kAesGcmKat.aad, kAesGcmKatAadLength);
    std::string plaintext = text(kAesGcmKat.plaintext, 16);
};

TEST(AesGcmKat, EncryptSplitsCiphertextAndTruncatedTag) {
    const GcmInputs in;
    const struct {
        const char* what;
        std::string aad, plaintext;
        size_t tagSize;
    } cases[] = {
        {"8-byte tag", in.aad, in.plaintext, 8},
        {"12-byte tag", in.aad, in.plaintext, 12},
        {"full tag", in.aad, in.plaintext, 16},
        {"no additional data", "", in.plaintext, 8},
        {"37 bytes of plaintext", in.aad, std::string(37, 'p'), 8},
    };
    for (const auto& c : cases) {
        Bytes expectedCiphertext, expectedTag;
        // The reference returns the full 16-byte tag; the expected tag below is its first tagSize
        // bytes.
        reference::aes256Gcm(bytesOf(in.key), bytesOf(in.iv), bytesOf(c.aad), bytesOf(c.plaintext), expectedCiphertext,
                             expectedTag);
        // Output strings that hold data beforehand end with exactly the
        // right lengths.
        std::string ciphertext(100, 'x'), tag(3, 'y');
        ASSERT_EQ(aesGcmEncryptKat(in.key, in.iv, c.aad, c.plaintext, c.tagSize, ciphertext, tag), 0u) << c.what;
        EXPECT_EQ(ciphertext, text(expectedCiphertext)) << c.what;
        EXPECT_EQ(tag, text(expectedTag).substr(0, c.tagSize)) << c.what;

        // Prefilled so the test shows that decryption replaces the contents and does not append.
        std::string decrypted(5, 'z');
        // Round trip through the truncated tag: decryption has to accept whatever tag length
        // encryption produced.
        ASSERT_EQ(aesGcmDecryptKat(in.key, in.iv, c.aad, ciphertext, tag, decrypted), 0u) << c.what;
        EXPECT_EQ(decrypted, c.plaintext) << c.what;
    }
}

TEST(AesGcmKat, DecryptTakesTheTagFirstAndRefusesDamage) {
    const GcmInputs in;
    // The stored tag has kAesGcmKatTagLength bytes; the damage cases below flip byte 7, so it
    // needs at least 8.
    const std::string ciphertext = text(kAesGcmKat.ciphertext, 16);
    const std::string tag = text(kAesGcmKat.tag, kAesGcmKatTagLength);
    std::string decrypted;
    ASSERT_EQ(aesGcmDecryptKat(in.key, in.iv, in.aad, ciphertext, tag, decrypted), 0u);
    EXPECT_EQ(decrypted, in.plaintext);

    // Returns a copy with the lowest bit of one byte toggled.
    auto flipped = [](std::string value, size_t index) {
        value[index] ^= 0x01;
        return value;
    };
    const struct {
        const char* what;
        std::string aad, ciphertext, tag;
    } damaged[] = {
        {"first tag byte", in.aad, ciphertext, flipped(tag, 0)},
        {"last tag byte", in.aad, ciphertext, flipped(tag, 7)},
        {"ciphertext", in.aad, flipped(ciphertext, 15), tag},
        {"additional data", flipped(in.aad, 3), ciphertext, tag},
        {"additional data left out", "", ciphertext, tag},
    };
    // Every damaged input must answer CRYPTOIMPL_ERROR_FATAL and not merely a mismatch.
    for (const auto& d : damaged) {
        std::string out;
        EXPECT_EQ(aesGcmDecryptKat(in.key, in.iv, d.aad, d.ciphertext, d.tag, out), CRYPTOIMPL_ERROR_FATAL) << d.what;
    }
}

// A tag of no bytes would authenticate nothing; GCM has no tag above 16.
TEST(AesGcmKat, TagSizesOutsideOneToSixteenAreRefused) {
    const GcmInputs in;
    // 1 << 40 lies far past 16, and its low 32 bits are all zero.
    for (size_t tagSize : {size_t{0}, size_t{17}, size_t{1} << 40}) {
        std::string ciphertext, tag;
        EXPECT_EQ(aesGcmEncryptKat(in.key, in.iv, in.aad, in.plaintext, tagSize, ciphertext, tag),
                  CRYPTOIMPL_ERROR_FATAL)
            << tagSize;
    }
    // On decryption the tag length is the length of the tag string, so an empty tag and a 17-byte
    // tag are refused the same way.
    std::string decrypted;
    EXPECT_EQ(aesGcmDecryptKat(in.key, in.iv, in.aad, text(kAesGcmKat.ciphertext, 16), "", decrypted),
              CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(aesGcmDecryptKat(in.key, in.iv, in.aad, text(kAesGcmKat.ciphertext, 16), std::string(17, 't'), decrypted),
              CRYPTOIMPL_ERROR_FATAL);
}

TEST(AesGcmKat, CryptoPPErrorsAnswerFatal) {
    const GcmInputs in;
    std::string ciphertext, tag, decrypted;
    // A 31-byte key is no AES key.
    EXPECT_EQ(aesGcmEncryptKat(in.key.substr(1), in.iv, in.aad, in.plaintext, 8, ciphertext, tag),
              CRYPTOIMPL_ERROR_FATAL);
    EXPECT_EQ(aesGcmDecryptKat(in.key.substr(1), in.iv, in.aad, text(kAesGcmKat.ciphertext, 16),
                               text(kAesGcmKat.tag, 8), decrypted),
              CRYPTOIMPL_ERROR_FATAL);
}

}  // namespace
