// RSA key generation, derivation and release through the exports. Keys
// are checked with OpenSSL's bignum arithmetic: primes whose product is
// the modulus, the exact bit length, exponent 17, and d inverting e.
#include <cryptopp/rsa.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/library_state.h"
#include "random/hmac_drbg_pool.h"
#include "rsa/crypto_rsa.h"
#include "support/library_state_guard.h"
#include "support/log_capture.h"
#include "support/scoped_override.h"
#include "tessarine.h"

namespace {

using BigNum = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

BigNum toBn(const CryptoPP::Integer& value) {
    std::vector<uint8_t> bytes(value.MinEncodedSize());
    value.Encode(bytes.data(), bytes.size());
    return BigNum(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr), BN_free);
}

// Checks a private key with OpenSSL; bits is the expected modulus length.
void expectSoundPrivateKey(cryptoImpl_RsaKey* handle, int bits) {
    auto* key = dynamic_cast<CryptoPP::InvertibleRSAFunction*>(rsaKeyObject(handle));
    ASSERT_NE(key, nullptr);
    BigNum n = toBn(key->GetModulus()), e = toBn(key->GetPublicExponent()), d = toBn(key->GetPrivateExponent());
    BigNum p = toBn(key->GetPrime1()), q = toBn(key->GetPrime2());
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    EXPECT_EQ(BN_num_bits(n.get()), bits);
    EXPECT_TRUE(BN_is_word(e.get(), 17));
    EXPECT_EQ(BN_check_prime(p.get(), ctx.get(), nullptr), 1);
    EXPECT_EQ(BN_check_prime(q.get(), ctx.get(), nullptr), 1);
    BigNum product(BN_new(), BN_free);
    BN_mul(product.get(), p.get(), q.get(), ctx.get());
    EXPECT_EQ(BN_cmp(product.get(), n.get()), 0);
    // m^(e*d) == m mod n for a sample message.
    BigNum m(BN_new(), BN_free), c(BN_new(), BN_free), back(BN_new(), BN_free);
    BN_set_word(m.get(), 0x1234567);
    BN_mod_exp(c.get(), m.get(), e.get(), n.get(), ctx.get());
    BN_mod_exp(back.get(), c.get(), d.get(), n.get(), ctx.get());
    EXPECT_EQ(BN_cmp(back.get(), m.get()), 0);
}

// One 2048-bit key shared by the tests of this suite.
class RsaKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(cryptoImpl_rsa_generatePrivateKey(&s_key, 2048), 0u); }
    static void TearDownTestSuite() {
        if (s_key != nullptr) {
            g_libraryState.store(kStateReady);
            cryptoImpl_initialize();
            cryptoImpl_rsa_releasePrivateKey(s_key);
        }
        s_key = nullptr;
    }
    static cryptoImpl_RsaKey* s_key;
};
cryptoImpl_RsaKey* RsaKeys::s_key = nullptr;

TEST_F(RsaKeys, GeneratedKeysHaveExactSizeAndExponent17) {
    ASSERT_NE(s_key, nullptr);
    expectSoundPrivateKey(s_key, 2048);
    cryptoImpl_RsaKey* large = nullptr;
    ASSERT_EQ(cryptoImpl_rsa_generatePrivateKey(&large, 3072), 0u);
    expectSoundPrivateKey(large, 3072);
    EXPECT_EQ(cryptoImpl_rsa_releasePrivateKey(large), 0u);
}

TEST_F(RsaKeys, PublicKeysAreIndependentCopies) {
    ASSERT_NE(s_key, nullptr);
    cryptoImpl_RsaKey *first = nullptr, *second = nullptr;
    ASSERT_EQ(cryptoImpl_rsa_generatePublicKey(s_key, &first), 0u);
    ASSERT_EQ(cryptoImpl_rsa_generatePublicKey(s_key, &second), 0u);
    EXPECT_NE(first, second);
    auto* privateKey = dynamic_cast<CryptoPP::InvertibleRSAFunction*>(rsaKeyObject(s_key));
    for (cryptoImpl_RsaKey* handle : {first, second}) {
        CryptoPP::RSAFunction* key = rsaKeyObject(handle);
        EXPECT_EQ(dynamic_cast<CryptoPP::InvertibleRSAFunction*>(key), nullptr);
        EXPECT_EQ(key->GetModulus(), privateKey->GetModulus());
        EXPECT_EQ(key->GetPublicExponent(), CryptoPP::Integer(17));
    }
    // Either release export takes either kind.
    EXPECT_EQ(cryptoImpl_rsa_releasePrivateKey(first), 0u);
    EXPECT_EQ(rsaKeyObject(second)->GetModulus(), privateKey->GetModulus());
    EXPECT_EQ(cryptoImpl_rsa_releasePublicKey(second), 0u);
    cryptoImpl_RsaKey* third = nullptr;
    EXPECT_EQ(cryptoImpl_rsa_generatePublicKey(s_key, &third), 0u);
    EXPECT_EQ(cryptoImpl_rsa_releasePublicKey(third), 0u);
}

TEST_F(RsaKeys, ConcurrentDerivationFromOneKey) {
    ASSERT_NE(s_key, nullptr);
    std::vector<std::thread> threads;
    std::vector<uint32_t> statuses(8, 1);
    for (size_t t = 0; t < statuses.size(); ++t) {
        threads.emplace_back([t, &statuses] {
            cryptoImpl_RsaKey* key = nullptr;
            statuses[t] = cryptoImpl_rsa_generatePublicKey(s_key, &key);
            if (statuses[t] == 0) statuses[t] = cryptoImpl_rsa_releasePublicKey(key);
        });
    }
    for (auto& thread : threads) thread.join();
    for (uint32_t status : statuses) EXPECT_EQ(status, 0u);
}

TEST(RsaKeyArguments, BadSizesAndNullPointers) {
    LogCapture log;
    auto* const marker = reinterpret_cast<cryptoImpl_RsaKey*>(0x1234);
    for (uint32_t bits : {0u, 1024u, 2047u, 2049u, 4096u}) {
        cryptoImpl_RsaKey* key = marker;
        EXPECT_EQ(cryptoImpl_rsa_generatePrivateKey(&key, bits), CRYPTOIMPL_ERROR_INVALID_INPUT) << bits;
        EXPECT_EQ(key, marker);
    }
    cryptoImpl_RsaKey* key = marker;
    EXPECT_EQ(cryptoImpl_rsa_generatePrivateKey(nullptr, 1), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_rsa_generatePublicKey(nullptr, &key), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_rsa_generatePublicKey(marker, nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_rsa_releasePrivateKey(nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_rsa_releasePublicKey(nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(key, marker);
    EXPECT_EQ(log.count(), 0u);
}

// Replaces the key-generation step for one scope.
class ScopedKeyGenerationStep {
public:
    explicit ScopedKeyGenerationStep(CryptoRsa::KeyGenerationStep step)
        : m_override(CryptoRsa::s_keyGenerationOverride, step) {}

private:
    ScopedOverride<CryptoRsa::KeyGenerationStep> m_override;
};

TEST(RsaKeyGeneration, ExceptionsBecomeStatusesAndLogLines) {
    using Step = CryptoRsa::KeyGenerationStep;
    const struct {
        Step step;
        uint32_t status;
        int32_t severity;
        const char* message;
    } cases[] = {
        {[](CryptoPP::InvertibleRSAFunction&, CryptoPP::RandomNumberGenerator&, unsigned) {
             throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR, "no primes today");
         },
         CRYPTOIMPL_ERROR_GENERAL, 4, "CryptoRsa::generatePrivateKey threw CryptoPP exception (no primes today)."},
        {[](CryptoPP::InvertibleRSAFunction&, CryptoPP::RandomNumberGenerator&, unsigned) { throw std::bad_alloc(); },
         CRYPTOIMPL_ERROR_ALLOCATION, 4, "CryptoRsa::generatePrivateKey threw bad_alloc exception."},
        {[](CryptoPP::InvertibleRSAFunction&, CryptoPP::RandomNumberGenerator&, unsigned) { throw 42; },
         CRYPTOIMPL_ERROR_UNKNOWN, 4, "CryptoRsa::generatePrivateKey threw unknown exception."},
        {[](CryptoPP::InvertibleRSAFunction&, CryptoPP::RandomNumberGenerator&, unsigned) {
             throw CryptoPP::SelfTestFailure("power-up test failed");
         },
         CRYPTOIMPL_ERROR_FATAL, 5,
         "CryptoRsa::generatePrivateKey threw SelfTestFailure exception (power-up test failed)."},
    };
    for (const auto& c : cases) {
        ScopedLibraryState ready(kStateReady);
        ScopedKeyGenerationStep step(c.step);
        LogCapture log;
        auto* const marker = reinterpret_cast<cryptoImpl_RsaKey*>(0x1234);
        cryptoImpl_RsaKey* key = marker;
        EXPECT_EQ(cryptoImpl_rsa_generatePrivateKey(&key, 2048), c.status) << c.message;
        EXPECT_EQ(key, marker);
        EXPECT_EQ(g_libraryState.load(), c.status == CRYPTOIMPL_ERROR_FATAL ? kStateDisabled : kStateReady);
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].message, c.message);
        EXPECT_EQ(log.records()[0].severity, c.severity);
        EXPECT_EQ(log.records()[0].sourceFile, "TessarineRsa");
    }
}

// Outside key generation and derivation a self-test failure is just a
// Crypto++ exception.
TEST(RsaKeyGeneration, SelfTestFailureIsFatalOnlyWhereAsked) {
    LogCapture log;
    uint32_t status =
        CryptoRsa::mapExceptions("sign", false, []() -> uint32_t { throw CryptoPP::SelfTestFailure("bad"); });
    EXPECT_EQ(status, CRYPTOIMPL_ERROR_GENERAL);
    status = CryptoRsa::mapExceptions("generatePublicKey", true,
                                      []() -> uint32_t { throw CryptoPP::SelfTestFailure("bad"); });
    EXPECT_EQ(status, CRYPTOIMPL_ERROR_FATAL);
    ASSERT_EQ(log.records().size(), 2u);
    EXPECT_EQ(log.records()[0].message, "CryptoRsa::sign threw CryptoPP exception (bad).");
    EXPECT_EQ(log.records()[1].message, "CryptoRsa::generatePublicKey threw SelfTestFailure exception (bad).");
}

// Keys that fail validation: 50007, a log line only for a private key.
TEST(RsaKeyGeneration, InvalidKeysAre50007) {
    ScopedKeyGenerationStep step([](CryptoPP::InvertibleRSAFunction& key, CryptoPP::RandomNumberGenerator&, unsigned) {
        // 5 * 7 with exponents that do not invert each other.
        key.SetModulus(35);
        key.SetPublicExponent(5);
        key.SetPrime1(5);
        key.SetPrime2(7);
        key.SetPrivateExponent(7);
        key.SetModPrime1PrivateExponent(3);
        key.SetModPrime2PrivateExponent(1);
        key.SetMultiplicativeInverseOfPrime2ModPrime1(3);
    });
    LogCapture log;
    auto* const marker = reinterpret_cast<cryptoImpl_RsaKey*>(0x1234);
    cryptoImpl_RsaKey* key = marker;
    EXPECT_EQ(cryptoImpl_rsa_generatePrivateKey(&key, 2048), CRYPTOIMPL_ERROR_KEY_VALIDATION);
    EXPECT_EQ(key, marker);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "CryptoRsa::generatePrivateKey generate key failed to validate.");

    // An even modulus cannot make a valid public key.
    log.clear();
    CryptoPP::InvertibleRSAFunction even;
    even.SetModulus(CryptoPP::Integer(64));
    even.SetPublicExponent(17);
    EXPECT_EQ(cryptoImpl_rsa_generatePublicKey(rsaKeyHandle(&even), &key), CRYPTOIMPL_ERROR_KEY_VALIDATION);
    EXPECT_EQ(key, marker);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(RsaKeys, DetachedObjectAnswers50005UntilRestarted) {
    ASSERT_NE(s_key, nullptr);
    cryptoImpl_RsaKey* publicKey = nullptr;
    ASSERT_EQ(cryptoImpl_rsa_generatePublicKey(s_key, &publicKey), 0u);
    ASSERT_EQ(g_rsa.shutdown(), 0u);
    {
        LogCapture log;
        cryptoImpl_RsaKey* out = nullptr;
        EXPECT_EQ(cryptoImpl_rsa_generatePrivateKey(&out, 2048), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(cryptoImpl_rsa_generatePublicKey(s_key, &out), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(cryptoImpl_rsa_releasePrivateKey(s_key), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(cryptoImpl_rsa_releasePublicKey(publicKey), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(out, nullptr);
        const std::vector<std::string> expected = {
            "CryptoRsa::generatePrivateKey was called before the object was initialized.",
            "CryptoRsa::generatePublicKey was called before the object was initialized.",
            "CryptoRsa::releasePrivateKey was called before the object was initialized.",
            "CryptoRsa::releasePublicKey was called before the object was initialized.",
        };
        const auto records = log.records();
        ASSERT_EQ(records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(records[i].message, expected[i]);
            EXPECT_EQ(records[i].sourceFile, "TessarineRsa");
        }
    }
    // Attaching again while the adapter is detached restores everything;
    // keys made before survive.
    ASSERT_EQ(g_rsa.initialize(&g_drbgPool), 0u);
    EXPECT_EQ(g_rsa.rng().attachedPool(), &g_drbgPool);
    EXPECT_EQ(cryptoImpl_rsa_releasePublicKey(publicKey), 0u);

    // Across a library shutdown and restart as well.
    ASSERT_EQ(cryptoImpl_rsa_generatePublicKey(s_key, &publicKey), 0u);
    ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    EXPECT_EQ(cryptoImpl_rsa_releasePublicKey(publicKey), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(cryptoImpl_initialize(), 0u);
    EXPECT_EQ(cryptoImpl_rsa_releasePublicKey(publicKey), 0u);
}

}  // namespace
