// Standard GCM where a 16-byte IV makes the 32-bit counter word wrap inside
// the message. IVs are constructed for a chosen first counter block J0 (by
// inverting GHASH over the IV's two blocks) and each is confirmed through
// OpenSSL before use; all ciphertexts and plaintexts are OpenSSL's.
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "openssl_aes.h"
#include "support/log_capture.h"
#include "symmetric/aes_gcm.h"
#include "tessarine.h"

namespace {

// GF(2^128) as GCM represents it: the first byte's top bit is x^0.
struct Field {
    uint64_t hi, lo;
};

Field load(const uint8_t* b) {
    Field f{0, 0};
    for (int i = 0; i < 8; ++i) f.hi = (f.hi << 8) | b[i], f.lo = (f.lo << 8) | b[8 + i];
    return f;
}

Bytes store(Field f) {
    Bytes b(16);
    for (int i = 0; i < 8; ++i) b[7 - i] = uint8_t(f.hi >> (8 * i)), b[15 - i] = uint8_t(f.lo >> (8 * i));
    return b;
}

Field mul(Field x, Field y) {
    Field z{0, 0}, v = y;
    for (int i = 0; i < 128; ++i) {
        const uint64_t bit = i < 64 ? (x.hi >> (63 - i)) & 1 : (x.lo >> (127 - i)) & 1;
        if (bit) z.hi ^= v.hi, z.lo ^= v.lo;
        const bool carry = v.lo & 1;
        v.lo = (v.lo >> 1) | (v.hi << 63);
        v.hi >>= 1;
        if (carry) v.hi ^= 0xE100000000000000ull;
    }
    return z;
}

Field inverse(Field a) {  // a^(2^128 - 2)
    Field r{0x8000000000000000ull, 0};
    for (int i = 0; i < 127; ++i) r = mul(mul(r, r), a);
    return mul(r, r);
}

// The 16-byte IV whose J0 = GHASH_H(IV || 0^64 || [128]_64) is j0.
Bytes ivForFirstCounterBlock(const Bytes& key, const Bytes& j0) {
    const Field h = load(openssl::aes256Ecb(true, key, Bytes(16, 0)).data());
    const Field hInv = inverse(h);
    Field t = mul(load(j0.data()), hInv);
    t.lo ^= 128;  // the length block: IV length in bits
    return store(mul(t, hInv));
}

// A random J0 whose low 32-bit word is low, and an IV that gives it.
Bytes ivWithCounterWord(const Bytes& key, uint32_t low) {
    Bytes j0 = randomBytes(16);
    for (int i = 0; i < 4; ++i) j0[12 + i] = uint8_t(low >> (24 - 8 * i));
    Bytes iv = ivForFirstCounterBlock(key, j0);
    EXPECT_EQ(openssl::gcmFirstCounterBlock(key, iv.data()), j0) << "IV construction disagrees with OpenSSL";
    return iv;
}

// Crypto++'s GCM alone, carrying into the upper 96 counter bits.
Bytes cryptoppOpen(const Bytes& key, const Bytes& iv, const Bytes& sealed) {
    CryptoPP::GCM<CryptoPP::AES>::Decryption gcm;
    gcm.SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
    Bytes out(sealed.size() - 16);
    CryptoPP::ArraySource(
        sealed.data(), sealed.size(), true,
        new CryptoPP::AuthenticatedDecryptionFilter(gcm, new CryptoPP::ArraySink(out.data(), out.size())));
    return out;
}

// IVs handed out one by one in place of the pool's.
std::deque<Bytes> g_scriptedIvs;
int g_ivDraws = 0;

uint32_t scriptedIv(uint8_t* iv) {
    ++g_ivDraws;
    Bytes next = g_scriptedIvs.front();
    if (g_scriptedIvs.size() > 1) g_scriptedIvs.pop_front();
    std::memcpy(iv, next.data(), 16);
    return 0;
}

struct WrapCase {
    std::string name;
    uint32_t length;
    uint32_t counterWord;  // low 32 bits of J0
    bool wraps;
};

// Every wrap position in short messages (block k from 0 is the first to
// use a wrapped counter; k = blocks is the boundary where none does), a
// wrap deep inside a long message, and a counter far from wrapping.
std::vector<WrapCase> wrapCases() {
    std::vector<WrapCase> cases;
    for (uint32_t length : {1u, 15u, 16u, 17u, 33u, 100u}) {
        const uint32_t blocks = (length + 15) / 16;
        for (uint32_t k = 0; k <= blocks; ++k) {
            cases.push_back({"length " + std::to_string(length) + ", first wrapped block " + std::to_string(k), length,
                             0xFFFFFFFFu - k, k < blocks});
        }
    }
    cases.push_back({"1 MiB, first wrapped block 40000", 1u << 20, 0xFFFFFFFFu - 40000, true});
    cases.push_back({"counter word 0", 100, 0, false});
    return cases;
}

TEST(AesGcmCounterWrap, DecryptsOpenSslCiphertextWhereCountersWrap) {
    const Bytes key = randomBytes(32), aad = randomBytes(13);
    for (const WrapCase& c : wrapCases()) {
        SCOPED_TRACE(c.name);
        const Bytes iv = ivWithCounterWord(key, c.counterWord);
        const Bytes plaintext = randomBytes(c.length);
        const Bytes sealed = openssl::gcmSeal(key, iv.data(), aad, plaintext);

        uint8_t* output = nullptr;
        uint32_t outputLength = 0;
        ASSERT_EQ(cryptoImpl_decryptAesGcm(sealed.data(), static_cast<uint32_t>(sealed.size()), key.data(), aad.data(),
                                           static_cast<uint32_t>(aad.size()), iv.data(), &output, &outputLength),
                  0u);
        ASSERT_EQ(outputLength, c.length);
        EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), output));
        cryptoImpl_free(output);
    }
}

// Crypto++ by itself accepts the tag yet returns other bytes when the very
// first counter wraps (its step from J0 carries across all 128 bits): the
// repair above is needed, not merely harmless.
TEST(AesGcmCounterWrap, CryptoppAloneMisreadsWhenTheFirstCounterWraps) {
    const Bytes key = randomBytes(32), plaintext = randomBytes(40);
    const Bytes iv = ivWithCounterWord(key, 0xFFFFFFFFu);
    const Bytes sealed = openssl::gcmSeal(key, iv.data(), {}, plaintext);
    EXPECT_NE(cryptoppOpen(key, iv, sealed), plaintext);
}

TEST(AesGcmCounterWrap, EncryptionReplacesAnIvWhoseCountersWouldWrap) {
    const Bytes key = randomBytes(32), aad = randomBytes(7);
    for (const WrapCase& c : wrapCases()) {
        SCOPED_TRACE(c.name);
        const Bytes first = ivWithCounterWord(key, c.counterWord);
        // The replacement sits right at the boundary: its last block uses 0xFFFFFFFF.
        const uint32_t blocks = (c.length + 15) / 16;
        const Bytes second = ivWithCounterWord(key, 0xFFFFFFFFu - blocks);
        g_scriptedIvs = {first, second};
        g_ivDraws = 0;
        const Bytes plaintext = randomBytes(c.length);

        uint8_t iv[16] = {0};
        uint8_t* output = nullptr;
        uint32_t outputLength = 0;
        ASSERT_EQ(encryptAesGcmWith(scriptedIv, plaintext.data(), c.length, key.data(), aad.data(),
                                    static_cast<uint32_t>(aad.size()), iv, &output, &outputLength),
                  0u);
        const Bytes used = c.wraps ? second : first;
        EXPECT_EQ(Bytes(iv, iv + 16), used);
        EXPECT_EQ(g_ivDraws, c.wraps ? 2 : 1);
        ASSERT_EQ(outputLength, c.length + 16);

        Bytes opened;
        EXPECT_TRUE(openssl::gcmOpen(key, used.data(), aad, Bytes(output, output + outputLength), opened));
        EXPECT_EQ(opened, plaintext);
        cryptoImpl_free(output);
    }
}

TEST(AesGcmCounterWrap, GivesUpWhenEveryDrawnIvWraps) {
    const Bytes key = randomBytes(32), plaintext = randomBytes(64);
    g_scriptedIvs = {ivWithCounterWord(key, 0xFFFFFFFFu)};
    g_ivDraws = 0;
    uint8_t iv[16];
    std::memset(iv, 0x5C, sizeof iv);
    uint8_t sentinel = 0;
    uint8_t* output = &sentinel;
    uint32_t outputLength = 77;
    LogCapture log;
    EXPECT_EQ(encryptAesGcmWith(scriptedIv, plaintext.data(), 64, key.data(), nullptr, 0, iv, &output, &outputLength),
              CRYPTOIMPL_ERROR_GENERAL);
    EXPECT_EQ(g_ivDraws, kGcmMaxIvDraws);
    EXPECT_EQ(Bytes(iv, iv + 16), Bytes(16, 0x5C));
    EXPECT_EQ(output, &sentinel);
    EXPECT_EQ(outputLength, 77u);
}

}  // namespace
