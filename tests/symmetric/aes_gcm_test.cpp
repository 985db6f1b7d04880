// AES-256-GCM with 16-byte IVs, against OpenSSL in both directions; the
// tamper, AAD and length rules; nothing written to the caller on failure.
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "openssl_aes.h"
#include "support/failing_allocation.h"
#include "support/log_capture.h"
#include "symmetric/secure_byte_buffer.h"
#include "tessarine.h"

namespace {

struct Sealed {
    uint32_t status;
    Bytes iv, output;
};

Sealed seal(const Bytes& key, const Bytes& plaintext, const uint8_t* aad, uint32_t aadLength) {
    Sealed result{0, Bytes(16), {}};
    uint8_t* output = nullptr;
    uint32_t outputLength = 0;
    result.status = cryptoImpl_encryptAesGcm(plaintext.data(), static_cast<uint32_t>(plaintext.size()), key.data(), aad,
                                             aadLength, result.iv.data(), &output, &outputLength);
    if (result.status == 0) {
        result.output.assign(output, output + outputLength);
        cryptoImpl_free(output);
    }
    return result;
}

// Decrypts into a result; the output locations start as sentinels so a
// failed call can be checked for writing nothing.
struct Opened {
    uint32_t status;
    Bytes plaintext;
    bool locationsUntouched;
};

uint8_t g_sentinel;

Opened open(const Bytes& key, const Bytes& iv, const Bytes& input, const uint8_t* aad, uint32_t aadLength) {
    uint8_t* output = &g_sentinel;
    uint32_t outputLength = 0xDEADBEEF;
    Opened result{cryptoImpl_decryptAesGcm(input.data(), static_cast<uint32_t>(input.size()), key.data(), aad,
                                           aadLength, iv.data(), &output, &outputLength),
                  {},
                  false};
    result.locationsUntouched = output == &g_sentinel && outputLength == 0xDEADBEEF;
    if (result.status == 0) {
        result.plaintext.assign(output, output + outputLength);
        cryptoImpl_freeSecure(output, outputLength);
    }
    return result;
}

const uint32_t kGcmLengths[] = {1, 15, 16, 17, 1000};

TEST(AesGcm, EncryptionOpensWithOpenSsl) {
    const Bytes key = randomBytes(32), aad = randomBytes(20);
    for (uint32_t length : kGcmLengths) {
        for (const Bytes& useAad : {Bytes{}, aad}) {
            SCOPED_TRACE(std::to_string(length) + (useAad.empty() ? " without AAD" : " with AAD"));
            const Bytes plaintext = randomBytes(length);
            const Sealed sealed = seal(key, plaintext, useAad.data(), static_cast<uint32_t>(useAad.size()));
            ASSERT_EQ(sealed.status, 0u);
            ASSERT_EQ(sealed.output.size(), length + 16u);
            Bytes opened;
            EXPECT_TRUE(openssl::gcmOpen(key, sealed.iv.data(), useAad, sealed.output, opened));
            EXPECT_EQ(opened, plaintext);
        }
    }
}

TEST(AesGcm, DecryptsOpenSslOutput) {
    const Bytes key = randomBytes(32), aad = randomBytes(20);
    for (uint32_t length : kGcmLengths) {
        for (const Bytes& useAad : {Bytes{}, aad}) {
            SCOPED_TRACE(std::to_string(length) + (useAad.empty() ? " without AAD" : " with AAD"));
            const Bytes iv = randomBytes(16), plaintext = randomBytes(length);
            const Opened opened = open(key, iv, openssl::gcmSeal(key, iv.data(), useAad, plaintext), useAad.data(),
                                       static_cast<uint32_t>(useAad.size()));
            ASSERT_EQ(opened.status, 0u);
            EXPECT_EQ(opened.plaintext, plaintext);
        }
    }
}

TEST(AesGcm, NullAadPointerOrZeroAadLengthMeansNoAad) {
    const Bytes key = randomBytes(32), plaintext = randomBytes(40), aad = randomBytes(5);
    const struct {
        const char* name;
        const uint8_t* aad;
        uint32_t length;
    } noAad[] = {{"null, 5", nullptr, 5}, {"pointer, 0", aad.data(), 0}, {"null, 0", nullptr, 0}};
    for (const auto& c : noAad) {
        SCOPED_TRACE(c.name);
        const Sealed sealed = seal(key, plaintext, c.aad, c.length);
        ASSERT_EQ(sealed.status, 0u);
        Bytes opened;
        EXPECT_TRUE(openssl::gcmOpen(key, sealed.iv.data(), {}, sealed.output, opened));
        EXPECT_EQ(open(key, sealed.iv, sealed.output, nullptr, 0).plaintext, plaintext);
        EXPECT_EQ(open(key, sealed.iv, sealed.output, c.aad, c.length).plaintext, plaintext);
    }
    const Sealed withAad = seal(key, plaintext, aad.data(), 5);
    LogCapture log;
    EXPECT_EQ(open(key, withAad.iv, withAad.output, nullptr, 0).status, CRYPTOIMPL_ERROR_GENERAL);
    EXPECT_EQ(open(key, withAad.iv, withAad.output, aad.data(), 0).status, CRYPTOIMPL_ERROR_GENERAL);
}

TEST(AesGcm, AnyFlippedBitFailsWithOneErrorLineAndWritesNothing) {
    const Bytes key = randomBytes(32), plaintext = randomBytes(33), aad = randomBytes(9);
    const Sealed sealed = seal(key, plaintext, aad.data(), 9);
    ASSERT_EQ(sealed.status, 0u);
    ASSERT_EQ(open(key, sealed.iv, sealed.output, aad.data(), 9).plaintext, plaintext);

    struct Tamper {
        std::string what;
        Bytes iv, input, aad;
    };
    std::vector<Tamper> cases;
    for (size_t bit : {size_t{0}, size_t{7}, size_t{130}, size_t{263}}) {  // ciphertext bits
        Tamper t{"ciphertext bit " + std::to_string(bit), sealed.iv, sealed.output, aad};
        t.input[bit / 8] ^= uint8_t(1u << (bit % 8));
        cases.push_back(t);
    }
    for (size_t bit : {size_t{0}, size_t{127}}) {
        Tamper t{"tag bit " + std::to_string(bit), sealed.iv, sealed.output, aad};
        t.input[33 + bit / 8] ^= uint8_t(1u << (bit % 8));
        cases.push_back(t);
        Tamper i{"IV bit " + std::to_string(bit), sealed.iv, sealed.output, aad};
        i.iv[bit / 8] ^= uint8_t(1u << (bit % 8));
        cases.push_back(i);
    }
    for (size_t bit : {size_t{0}, size_t{71}}) {
        Tamper t{"AAD bit " + std::to_string(bit), sealed.iv, sealed.output, aad};
        t.aad[bit / 8] ^= uint8_t(1u << (bit % 8));
        cases.push_back(t);
    }
    Tamper swapped{"tag replaced", sealed.iv, sealed.output, aad};
    std::memset(swapped.input.data() + 33, 0, 16);
    cases.push_back(swapped);

    for (const Tamper& t : cases) {
        SCOPED_TRACE(t.what);
        LogCapture log;
        const Opened opened = open(key, t.iv, t.input, t.aad.data(), static_cast<uint32_t>(t.aad.size()));
        EXPECT_EQ(opened.status, CRYPTOIMPL_ERROR_GENERAL);
        EXPECT_TRUE(opened.locationsUntouched);
        const auto records = log.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].severity, 4);
        EXPECT_EQ(records[0].sourceFile, "TessarineNoFips");
    }
}

TEST(AesGcm, DecryptionNeedsOneCiphertextByteBesidesTheTag) {
    const Bytes key = randomBytes(32), iv = randomBytes(16);
    const Bytes sixteen = openssl::gcmSeal(key, iv.data(), {}, {});
    LogCapture log;
    const Opened tagOnly = open(key, iv, sixteen, nullptr, 0);
    EXPECT_EQ(tagOnly.status, CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_TRUE(tagOnly.locationsUntouched);
    const Opened one = open(key, iv, openssl::gcmSeal(key, iv.data(), {}, Bytes{0x5A}), nullptr, 0);
    EXPECT_EQ(one.status, 0u);
    EXPECT_EQ(one.plaintext, Bytes{0x5A});
    EXPECT_EQ(log.count(), 0u);
}

TEST(AesGcm, TwoEncryptionsOfTheSameDataDiffer) {
    const Bytes key = randomBytes(32), plaintext(48, 0x11);
    const Sealed a = seal(key, plaintext, nullptr, 0), b = seal(key, plaintext, nullptr, 0);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(b.status, 0u);
    EXPECT_NE(a.iv, b.iv);
    EXPECT_NE(a.output, b.output);
}

// Calls whose checks refuse them: nothing may be drawn or written.
TEST(AesGcm, RefusedCallsWriteNothing) {
    const Bytes key = randomBytes(32), data = randomBytes(64);
    uint8_t iv[16];
    uint8_t* output = &g_sentinel;
    uint32_t outputLength = 0xDEADBEEF;
    const struct {
        const char* name;
        const uint8_t *data, *key;
        uint8_t* iv;
        uint8_t** output;
        uint32_t* outputLength;
        uint32_t length;
        uint32_t expected;
    } cases[] = {
        {"null data", nullptr, key.data(), iv, &output, &outputLength, 64, CRYPTOIMPL_ERROR_NULL_POINTER},
        {"null key", data.data(), nullptr, iv, &output, &outputLength, 64, CRYPTOIMPL_ERROR_NULL_POINTER},
        {"null IV", data.data(), key.data(), nullptr, &output, &outputLength, 64, CRYPTOIMPL_ERROR_NULL_POINTER},
        {"null output", data.data(), key.data(), iv, nullptr, &outputLength, 64, CRYPTOIMPL_ERROR_NULL_POINTER},
        {"null output length", data.data(), key.data(), iv, &output, nullptr, 64, CRYPTOIMPL_ERROR_NULL_POINTER},
        {"length 0", data.data(), key.data(), iv, &output, &outputLength, 0, CRYPTOIMPL_ERROR_INVALID_INPUT},
        // length + 16 would not fit in 32 bits; refused before anything is read.
        {"length 2^32 - 16", data.data(), key.data(), iv, &output, &outputLength, 0xFFFFFFF0u,
         CRYPTOIMPL_ERROR_INVALID_INPUT},
        {"length 2^32 - 1", data.data(), key.data(), iv, &output, &outputLength, 0xFFFFFFFFu,
         CRYPTOIMPL_ERROR_INVALID_INPUT},
    };
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(iv, 0x6B, sizeof iv);
        EXPECT_EQ(cryptoImpl_encryptAesGcm(c.data, c.length, c.key, nullptr, 0, c.iv, c.output, c.outputLength),
                  c.expected);
        EXPECT_EQ(Bytes(iv, iv + 16), Bytes(16, 0x6B));
        if (c.length != 0 && c.length < 0xFFFFFFF0u) {
            EXPECT_EQ(cryptoImpl_decryptAesGcm(c.data, c.length, c.key, nullptr, 0, c.iv, c.output, c.outputLength),
                      c.expected);
        }
        EXPECT_EQ(output, &g_sentinel);
        EXPECT_EQ(outputLength, 0xDEADBEEF);
    }
    EXPECT_EQ(log.count(), 0u);
}

TEST(AesGcm, FailedOutputAllocationAnswers50006AndWritesNothing) {
    const Bytes key = randomBytes(32), plaintext = randomBytes(20), iv = randomBytes(16);
    const Bytes sealedByOpenSsl = openssl::gcmSeal(key, iv.data(), {}, plaintext);
    ScopedFailingAllocation noMemory;
    uint8_t callerIv[16];
    std::memset(callerIv, 0x6B, sizeof callerIv);
    uint8_t* output = &g_sentinel;
    uint32_t outputLength = 0xDEADBEEF;
    EXPECT_EQ(cryptoImpl_encryptAesGcm(plaintext.data(), 20, key.data(), nullptr, 0, callerIv, &output, &outputLength),
              CRYPTOIMPL_ERROR_ALLOCATION);
    EXPECT_EQ(Bytes(callerIv, callerIv + 16), Bytes(16, 0x6B));
    const Opened opened = open(key, iv, sealedByOpenSsl, nullptr, 0);
    EXPECT_EQ(opened.status, CRYPTOIMPL_ERROR_ALLOCATION);
    EXPECT_TRUE(opened.locationsUntouched);
    EXPECT_EQ(output, &g_sentinel);
    EXPECT_EQ(outputLength, 0xDEADBEEF);
}

}  // namespace
