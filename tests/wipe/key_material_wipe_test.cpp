// No block that the library frees while it loads, uses or releases a
// private key still holds the key's private exponent.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "free_probe.h"
#include "support/hex.h"
#include "tessarine.h"

namespace {

struct KeyFixture {
    cryptoImpl_RsaKey* key = nullptr;
    std::vector<uint8_t> der;
    std::vector<uint8_t> exponentBigEndian;     // as DER and hex text carry it
    std::vector<uint8_t> exponentLittleEndian;  // as a big integer's words hold it
};

KeyFixture makeKey() {
    KeyFixture fixture;
    EXPECT_EQ(cryptoImpl_rsa_generatePrivateKey(&fixture.key, 2048), 0u);
    uint8_t* der = nullptr;
    uint32_t derLength = 0;
    EXPECT_EQ(cryptoImpl_rsa_savePrivateKeyDer(&der, &derLength, 0, fixture.key), 0u);
    fixture.der.assign(der, der + derLength);
    cryptoImpl_freeSecure(der, derLength);

    const uint8_t* cursor = fixture.der.data();
    EVP_PKEY* pkey = d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(fixture.der.size()));
    EXPECT_NE(pkey, nullptr);
    BIGNUM* d = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d), 1);
    std::vector<uint8_t> bytes(BN_num_bytes(d));
    BN_bn2bin(d, bytes.data());
    BN_clear_free(d);
    EVP_PKEY_free(pkey);
    fixture.exponentBigEndian.assign(bytes.begin(), bytes.begin() + 32);
    std::reverse(bytes.begin(), bytes.end());
    fixture.exponentLittleEndian.assign(bytes.begin(), bytes.begin() + 32);
    return fixture;
}

// Runs work while every freed block is searched for both forms of d.
template <typename Work>
size_t blocksHoldingExponent(const KeyFixture& fixture, Work&& work) {
    size_t found = 0;
    for (const auto* needle : {&fixture.exponentBigEndian, &fixture.exponentLittleEndian}) {
        freeprobe::armSecretSearch(*needle);
        work();
        found += freeprobe::disarmSecretSearch();
    }
    return found;
}

TEST(KeyMaterialWipe, ProbeFindsAnUnwipedCopy) {
    KeyFixture fixture = makeKey();
    EXPECT_EQ(blocksHoldingExponent(fixture,
                                    [&] {
                                        void* copy = std::malloc(64);
                                        std::memcpy(copy, fixture.exponentBigEndian.data(), 32);
                                        std::memcpy(static_cast<uint8_t*>(copy) + 32,
                                                    fixture.exponentLittleEndian.data(), 32);
                                        // Keep the compiler from eliding the block altogether.
                                        asm volatile("" : : "r"(copy) : "memory");
                                        std::free(copy);
                                    }),
              2u);
    cryptoImpl_rsa_releasePrivateKey(fixture.key);
}

TEST(KeyMaterialWipe, LoadUseAndReleaseLeaveNoExponentInFreedMemory) {
    KeyFixture fixture = makeKey();
    const std::string hex = toHex(fixture.der);  // the hex decoder reads either case

    EXPECT_EQ(blocksHoldingExponent(
                  fixture,
                  [&] {
                      cryptoImpl_RsaKey* loaded = nullptr;
                      ASSERT_EQ(cryptoImpl_rsa_loadPrivateKeyBer(fixture.der.data(),
                                                                 static_cast<uint32_t>(fixture.der.size()), 0, &loaded),
                                0u);
                      cryptoImpl_rsa_releasePrivateKey(loaded);
                      ASSERT_EQ(cryptoImpl_rsa_loadPrivateKeyBer(reinterpret_cast<const uint8_t*>(hex.data()),
                                                                 static_cast<uint32_t>(hex.size()), 1, &loaded),
                                0u);
                      cryptoImpl_rsa_releasePrivateKey(loaded);
                  }),
              0u);

    const uint8_t message[] = "wipe me";
    EXPECT_EQ(blocksHoldingExponent(
                  fixture,
                  [&] {
                      uint8_t* signature = nullptr;
                      uint32_t signatureLength = 0;
                      ASSERT_EQ(cryptoImpl_rsa_sign(fixture.key, message, 7, &signature, &signatureLength), 0u);
                      cryptoImpl_free(signature);
                      uint8_t* ciphertext = nullptr;
                      uint32_t ciphertextLength = 0;
                      ASSERT_EQ(cryptoImpl_rsa_encrypt(fixture.key, message, 7, &ciphertext, &ciphertextLength), 0u);
                      uint8_t* plaintext = nullptr;
                      uint32_t plaintextLength = 0;
                      ASSERT_EQ(cryptoImpl_rsa_decrypt(fixture.key, ciphertext, ciphertextLength, &plaintext,
                                                       &plaintextLength),
                                0u);
                      cryptoImpl_free(ciphertext);
                      cryptoImpl_free(plaintext);
                  }),
              0u);

    // Release runs once (the handle is gone after), so it is searched for the
    // little-endian form only, the one the key's Integer words hold.
    freeprobe::armSecretSearch(fixture.exponentLittleEndian);
    EXPECT_EQ(cryptoImpl_rsa_releasePrivateKey(fixture.key), 0u);
    EXPECT_EQ(freeprobe::disarmSecretSearch(), 0u);
}

}  // namespace
