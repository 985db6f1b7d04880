// Signature and ciphertext values at or above the modulus are refused
// quietly, as a bad signature and a failed decoding, never by a log line.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>

#include "rsa/modulus_range.h"
#include "rsa_test_support.h"
#include "support/log_capture.h"

namespace {

// Reads n from the OpenSSL key as minimal big-endian bytes; a 2048-bit modulus has its top bit
// set, so this gives k = 256 bytes.
Bytes modulusOf(EVP_PKEY* key) {
    BIGNUM* n = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n), 1);
    Bytes out(BN_num_bytes(n));
    BN_bn2bin(n, out.data());
    BN_free(n);
    return out;
}

// a + b as big-endian numbers of one length; false when the sum overflows it.
bool addSameLength(const Bytes& a, const Bytes& b, Bytes& sum) {
    sum.assign(a.size(), 0);
    unsigned carry = 0;
    // Walks from the least significant (last) byte to the first, carrying upward: 0xFF + 0x01
    // stores 0x00 and carries 1. b is indexed by a's length, so b must be at least as long as a.
    for (size_t i = a.size(); i-- > 0;) {
        unsigned value = a[i] + b[i] + carry;
        sum[i] = static_cast<uint8_t>(value);
        carry = value >> 8;
    }
    return carry == 0;
}

TEST(RsaRepresentativeRange, SignaturePlusModulusDoesNotVerify) {
    ImportedPair pair = importOpenSslPair(2048);
    const Bytes message = bytesOf("signed once");
    const Bytes n = modulusOf(pair.openssl.get());
    // Sign until s + n still fits in k bytes (s below 2^2048 - n).
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Each attempt makes a fresh signature, and only one whose sum with n stays within k bytes
        // is used.
        LibraryBuffer signature;
        ASSERT_EQ(cryptoImpl_rsa_sign(pair.privateKey.get(), message.data(), static_cast<uint32_t>(message.size()),
                                      &signature.data, &signature.length),
                  0u);
        Bytes shifted;
        // shifted = s + n is congruent to s mod n, so a verifier that reduced its input instead of
        // range-checking it would accept the shifted value.
        if (!addSameLength(signature.bytes(), n, shifted)) continue;
        // Created after signing, so only logging from the verify calls below is counted.
        LogCapture log;
        // The unshifted signature must verify first, so the refusal below comes from the shift
        // alone.
        EXPECT_EQ(cryptoImpl_rsa_verify(pair.publicKey.get(), message.data(), static_cast<uint32_t>(message.size()),
                                        signature.data, signature.length),
                  0u);
        EXPECT_EQ(cryptoImpl_rsa_verify(pair.publicKey.get(), message.data(), static_cast<uint32_t>(message.size()),
                                        shifted.data(), static_cast<uint32_t>(shifted.size())),
                  CRYPTOIMPL_ERROR_SIGNATURE);
        // OpenSSL must refuse the shifted value too.
        EXPECT_FALSE(openSslPssVerify(pair.openssl.get(), message, shifted));
        EXPECT_EQ(log.count(), 0u);
        return;
    }
    // Reached only when all 64 signatures were too large to add n without a carry.
    FAIL() << "no signature small enough to shift";
}

TEST(RsaRepresentativeRange, CiphertextAtOrAboveModulusFailsQuietly) {
    ImportedPair pair = importOpenSslPair(2048);
    const Bytes n = modulusOf(pair.openssl.get());
    const Bytes allOnes(n.size(), 0xFF);
    // n itself is the boundary value; k bytes of 0xFF lies above n at the same length.
    for (const Bytes& ciphertext : {n, allOnes}) {
        LogCapture log;
        // Sentinel output values; the call must fail without writing a pointer or a length.
        uint8_t* out = reinterpret_cast<uint8_t*>(0x1);
        uint32_t outLength = 77;
        EXPECT_EQ(cryptoImpl_rsa_decrypt(pair.privateKey.get(), ciphertext.data(),
                                         static_cast<uint32_t>(ciphertext.size()), &out, &outLength),
                  CRYPTOIMPL_ERROR_GENERAL);
        EXPECT_EQ(out, reinterpret_cast<uint8_t*>(0x1));
        EXPECT_EQ(outLength, 77u);
        EXPECT_EQ(log.count(), 0u);
    }
}

// The byte-wise range check against OpenSSL's comparison of the same
// numbers, around the modulus and with leading zero bytes.
TEST(RsaRepresentativeRange, ByteComparisonAgreesWithOpenSsl) {
    ImportedPair pair = importOpenSslPair(2048);
    const Bytes n = modulusOf(pair.openssl.get());
    // isBelowModulus takes the modulus as a Crypto++ Integer built from the same bytes as nBn.
    const CryptoPP::Integer modulus(n.data(), n.size());
    BIGNUM* nBn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
    // BN_bn2binpad left-pads with zeros to exactly k bytes and returns that count. A result that
    // needed more bytes would fail the expectation.
    const auto offset = [&](bool add) {  // n - 1 or n + 1, k bytes long
        BIGNUM* v = BN_dup(nBn);
        EXPECT_EQ(add ? BN_add_word(v, 1) : BN_sub_word(v, 1), 1);
        Bytes out(n.size());
        EXPECT_EQ(BN_bn2binpad(v, out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
        BN_free(v);
        return out;
    };
    const Bytes nMinusOne = offset(false), nPlusOne = offset(true);
    Bytes topByteCleared = n;
    // Still k bytes long but now below n, so a leading zero byte must not be treated as a value at
    // or above n.
    topByteCleared[0] = 0;  // fewer significant bytes
    // Two leading zero bytes make the value longer than k without changing it: padded(n) must
    // still compare as not below n, and padded(nMinusOne) as below it.
    const auto padded = [](Bytes value) {
        value.insert(value.begin(), 2, 0);
        return value;
    };
    // The last three are a one-byte 1, k + 1 bytes of 0xFF (truly above n), and an empty value,
    // which BN_bin2bn reads as zero.
    const std::vector<Bytes> values = {n,
                                       nMinusOne,
                                       nPlusOne,
                                       padded(n),
                                       padded(nMinusOne),
                                       topByteCleared,
                                       Bytes(n.size(), 0xFF),
                                       Bytes(n.size(), 0),
                                       Bytes(1, 1),
                                       Bytes(n.size() + 1, 0xFF),
                                       Bytes()};
    for (size_t i = 0; i < values.size(); ++i) {
        const Bytes& value = values[i];
        BIGNUM* v = BN_bin2bn(value.data(), static_cast<int>(value.size()), nullptr);
        // BN_cmp gives the expected answer; the index is streamed so a failing case can be
        // identified.
        EXPECT_EQ(isBelowModulus(value.data(), value.size(), modulus), BN_cmp(v, nBn) < 0) << "value " << i;
        BN_free(v);
    }
    BN_free(nBn);
}

}  // namespace
