// RSA-2048 and RSA-3072: key generation, PSS-SHA-256 signing and
// verification, OAEP-SHA-1 encryption and decryption. One key per size is
// made by Crypto++ and imported into the library and into OpenSSL, so all
// three sides work with the same key.
#include <cryptopp/filters.h>
#include <cryptopp/oaep.h>
#include <cryptopp/pssr.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <string>

#include "bench_util.h"
#include "tessarine.h"

namespace {

using PssSha256 = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA256>;
using OaepSha1 = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// The validation level the library applies to the keys it makes.
constexpr unsigned kValidationLevel = 3;

struct KeyFixture {
    bench::BareRandom rng;
    CryptoPP::InvertibleRSAFunction key;
    cryptoImpl_RsaKey* handle = nullptr;
    EVP_PKEY* pkey = nullptr;
    const std::vector<uint8_t> message = bench::pattern(64);
    std::string signature, ciphertext;

    explicit KeyFixture(unsigned bits) {
        key.GenerateRandomWithKeySize(rng, bits);
        CryptoPP::ByteQueue queue;
        key.DEREncode(queue);  // PKCS #8
        std::vector<uint8_t> der(queue.MaxRetrievable());
        queue.Get(der.data(), der.size());
        if (cryptoImpl_rsa_loadPrivateKeyBer(der.data(), static_cast<uint32_t>(der.size()), 0, &handle) != 0)
            std::abort();
        const unsigned char* cursor = der.data();
        pkey = d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size()));
        if (pkey == nullptr) std::abort();
        PssSha256::Signer signer(key);
        CryptoPP::StringSource(message.data(), message.size(), true,
                               new CryptoPP::SignerFilter(rng, signer, new CryptoPP::StringSink(signature)));
        OaepSha1::Encryptor encryptor(key);
        CryptoPP::StringSource(message.data(), message.size(), true,
                               new CryptoPP::PK_EncryptorFilter(rng, encryptor, new CryptoPP::StringSink(ciphertext)));
    }
    // Lives until the process ends, like the benchmarks that use it.
};

KeyFixture& fixture(int64_t bits) {
    static std::map<int64_t, std::unique_ptr<KeyFixture>> fixtures;
    auto& slot = fixtures[bits];
    if (!slot) slot = std::make_unique<KeyFixture>(static_cast<unsigned>(bits));
    return *slot;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint32_t size32(const std::string& s) { return static_cast<uint32_t>(s.size()); }

PkeyContext pkeyContext(EVP_PKEY* pkey) { return PkeyContext(EVP_PKEY_CTX_new(pkey, nullptr), EVP_PKEY_CTX_free); }

// ---- key generation ---------------------------------------------------------

void BM_RsaGenerate_Export(benchmark::State& state) {
    for (auto _ : state) {
        cryptoImpl_RsaKey* key = nullptr;
        if (cryptoImpl_rsa_generatePrivateKey(&key, static_cast<uint32_t>(state.range(0))) != 0)
            state.SkipWithError("generate");
        cryptoImpl_rsa_releasePrivateKey(key);
    }
}

void BM_RsaGenerate_CryptoPP(benchmark::State& state) {
    bench::BareRandom rng;
    for (auto _ : state) {
        CryptoPP::InvertibleRSAFunction key;
        key.GenerateRandomWithKeySize(rng, static_cast<unsigned>(state.range(0)));
        if (!key.Validate(rng, kValidationLevel)) state.SkipWithError("validate");
    }
}

void BM_RsaGenerate_OpenSSL(benchmark::State& state) {
    for (auto _ : state) {
        PkeyContext ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        if (EVP_PKEY_keygen_init(ctx.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(state.range(0))) != 1 ||
            EVP_PKEY_keygen(ctx.get(), &key) != 1)
            state.SkipWithError("keygen");
        EVP_PKEY_free(key);
    }
}

// ---- PSS-SHA-256 ------------------------------------------------------------

void BM_RsaSign_Export(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        if (cryptoImpl_rsa_sign(f.handle, f.message.data(), 64, &out, &length) != 0) state.SkipWithError("sign");
        cryptoImpl_free(out);
    }
}

void BM_RsaSign_CryptoPP(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    std::string signature;
    for (auto _ : state) {
        signature.clear();
        PssSha256::Signer signer(f.key);
        CryptoPP::StringSource(f.message.data(), f.message.size(), true,
                               new CryptoPP::SignerFilter(f.rng, signer, new CryptoPP::StringSink(signature)));
        benchmark::DoNotOptimize(signature.data());
    }
}

bool setPss(EVP_PKEY_CTX* ctx) {
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, RSA_PSS_SALTLEN_DIGEST) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1;
}

void BM_RsaSign_OpenSSL(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    std::vector<uint8_t> signature(EVP_PKEY_get_size(f.pkey));
    for (auto _ : state) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_PKEY_CTX* ctx = nullptr;
        size_t length = signature.size();
        if (EVP_DigestSignInit(md.get(), &ctx, EVP_sha256(), nullptr, f.pkey) != 1 || !setPss(ctx) ||
            EVP_DigestSign(md.get(), signature.data(), &length, f.message.data(), f.message.size()) != 1)
            state.SkipWithError("sign");
        benchmark::DoNotOptimize(signature.data());
    }
}

void BM_RsaVerify_Export(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    for (auto _ : state) {
        if (cryptoImpl_rsa_verify(f.handle, f.message.data(), 64, bytes(f.signature), size32(f.signature)) != 0)
            state.SkipWithError("verify");
    }
}

void BM_RsaVerify_CryptoPP(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    for (auto _ : state) {
        PssSha256::Verifier verifier(f.key);
        std::string joined(f.message.begin(), f.message.end());
        joined += f.signature;
        bool valid = false;
        CryptoPP::StringSource(joined, true,
                               new CryptoPP::SignatureVerificationFilter(
                                   verifier, new CryptoPP::ArraySink(reinterpret_cast<CryptoPP::byte*>(&valid), 1),
                                   CryptoPP::SignatureVerificationFilter::PUT_RESULT));
        if (!valid) state.SkipWithError("verify");
    }
}

void BM_RsaVerify_OpenSSL(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_PKEY_CTX* ctx = nullptr;
        if (EVP_DigestVerifyInit(md.get(), &ctx, EVP_sha256(), nullptr, f.pkey) != 1 || !setPss(ctx) ||
            EVP_DigestVerify(md.get(), bytes(f.signature), f.signature.size(), f.message.data(), f.message.size()) != 1)
            state.SkipWithError("verify");
    }
}

// ---- OAEP-SHA-1 -------------------------------------------------------------

void BM_RsaEncrypt_Export(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        if (cryptoImpl_rsa_encrypt(f.handle, f.message.data(), 64, &out, &length) != 0) state.SkipWithError("encrypt");
        cryptoImpl_free(out);
    }
}

void BM_RsaEncrypt_CryptoPP(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    std::vector<uint8_t> out(f.ciphertext.size());
    for (auto _ : state) {
        OaepSha1::Encryptor encryptor(f.key);
        CryptoPP::StringSource(
            f.message.data(), f.message.size(), true,
            new CryptoPP::PK_EncryptorFilter(f.rng, encryptor, new CryptoPP::ArraySink(out.data(), out.size())));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_RsaEncrypt_OpenSSL(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    std::vector<uint8_t> out(f.ciphertext.size());
    for (auto _ : state) {
        PkeyContext ctx = pkeyContext(f.pkey);
        size_t length = out.size();
        if (EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
            EVP_PKEY_encrypt(ctx.get(), out.data(), &length, f.message.data(), f.message.size()) != 1)
            state.SkipWithError("encrypt");
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_RsaDecrypt_Export(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        if (cryptoImpl_rsa_decrypt(f.handle, bytes(f.ciphertext), size32(f.ciphertext), &out, &length) != 0)
            state.SkipWithError("decrypt");
        cryptoImpl_freeSecure(out, length);
    }
}

void BM_RsaDecrypt_CryptoPP(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    std::vector<uint8_t> out(f.ciphertext.size());
    for (auto _ : state) {
        OaepSha1::Decryptor decryptor(f.key);
        const CryptoPP::DecodingResult result =
            decryptor.Decrypt(f.rng, bytes(f.ciphertext), f.ciphertext.size(), out.data());
        if (!result.isValidCoding) state.SkipWithError("decrypt");
    }
}

void BM_RsaDecrypt_OpenSSL(benchmark::State& state) {
    KeyFixture& f = fixture(state.range(0));
    std::vector<uint8_t> out(f.ciphertext.size());
    for (auto _ : state) {
        PkeyContext ctx = pkeyContext(f.pkey);
        size_t length = out.size();
        if (EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
            EVP_PKEY_decrypt(ctx.get(), out.data(), &length, bytes(f.ciphertext), f.ciphertext.size()) != 1)
            state.SkipWithError("decrypt");
        benchmark::DoNotOptimize(out.data());
    }
}

void keySizes(benchmark::internal::Benchmark* b) { b->Arg(2048)->Arg(3072)->Unit(benchmark::kMicrosecond); }
void generation(benchmark::internal::Benchmark* b) {
    b->Arg(2048)->Arg(3072);
    bench::slowRow(b, 50);
}

}  // namespace

BENCHMARK(BM_RsaGenerate_Export)->Apply(generation);
BENCHMARK(BM_RsaGenerate_CryptoPP)->Apply(generation);
BENCHMARK(BM_RsaGenerate_OpenSSL)->Apply(generation);
BENCHMARK(BM_RsaSign_Export)->Apply(keySizes);
BENCHMARK(BM_RsaSign_CryptoPP)->Apply(keySizes);
BENCHMARK(BM_RsaSign_OpenSSL)->Apply(keySizes);
BENCHMARK(BM_RsaVerify_Export)->Apply(keySizes);
BENCHMARK(BM_RsaVerify_CryptoPP)->Apply(keySizes);
BENCHMARK(BM_RsaVerify_OpenSSL)->Apply(keySizes);
BENCHMARK(BM_RsaEncrypt_Export)->Apply(keySizes);
BENCHMARK(BM_RsaEncrypt_CryptoPP)->Apply(keySizes);
BENCHMARK(BM_RsaEncrypt_OpenSSL)->Apply(keySizes);
BENCHMARK(BM_RsaDecrypt_Export)->Apply(keySizes);
BENCHMARK(BM_RsaDecrypt_CryptoPP)->Apply(keySizes);
BENCHMARK(BM_RsaDecrypt_OpenSSL)->Apply(keySizes);
