// RSA exports beside the raw Crypto++ schemes they wrap, with one 2048-bit
// key made by Crypto++ and imported through the export.
#include <benchmark/benchmark.h>
#include <cryptopp/filters.h>
#include <cryptopp/oaep.h>
#include <cryptopp/osrng.h>
#include <cryptopp/pssr.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tessarine.h"

namespace {

using PssSha256 = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA256>;
using OaepSha1 = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>;

struct Fixture {
    CryptoPP::AutoSeededRandomPool rng;
    CryptoPP::InvertibleRSAFunction key;
    cryptoImpl_RsaKey* handle = nullptr;
    const std::vector<uint8_t> message = std::vector<uint8_t>(64, 0x5a);
    std::string signature, ciphertext;

    Fixture() {
        key.GenerateRandomWithKeySize(rng, 2048);
        CryptoPP::ByteQueue queue;
        key.DEREncode(queue);
        std::vector<uint8_t> der(queue.MaxRetrievable());
        queue.Get(der.data(), der.size());
        if (cryptoImpl_rsa_loadPrivateKeyBer(der.data(), static_cast<uint32_t>(der.size()), 0, &handle) != 0)
            std::abort();
        PssSha256::Signer signer(key);
        CryptoPP::StringSource(message.data(), message.size(), true,
                               new CryptoPP::SignerFilter(rng, signer, new CryptoPP::StringSink(signature)));
        OaepSha1::Encryptor encryptor(key);
        CryptoPP::StringSource(message.data(), message.size(), true,
                               new CryptoPP::PK_EncryptorFilter(rng, encryptor, new CryptoPP::StringSink(ciphertext)));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void BM_RsaSign_Export(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        if (cryptoImpl_rsa_sign(f.handle, f.message.data(), 64, &out, &length) != 0) state.SkipWithError("sign");
        cryptoImpl_free(out);
    }
}

void BM_RsaSign_CryptoPP(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        PssSha256::Signer signer(f.key);
        std::string out;
        CryptoPP::StringSource(f.message.data(), 64, true,
                               new CryptoPP::SignerFilter(f.rng, signer, new CryptoPP::StringSink(out)));
        benchmark::DoNotOptimize(out);
    }
}

void BM_RsaVerify_Export(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cryptoImpl_rsa_verify(f.handle, f.message.data(), 64, bytes(f.signature),
                                                       static_cast<uint32_t>(f.signature.size())));
    }
}

void BM_RsaVerify_CryptoPP(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        PssSha256::Verifier verifier(f.key);
        benchmark::DoNotOptimize(
            verifier.VerifyMessage(f.message.data(), 64, bytes(f.signature), f.signature.size()));
    }
}

void BM_RsaEncrypt_Export(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        if (cryptoImpl_rsa_encrypt(f.handle, f.message.data(), 64, &out, &length) != 0) state.SkipWithError("enc");
        cryptoImpl_free(out);
    }
}

void BM_RsaEncrypt_CryptoPP(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        OaepSha1::Encryptor encryptor(f.key);
        std::vector<uint8_t> out(encryptor.FixedCiphertextLength());
        encryptor.Encrypt(f.rng, f.message.data(), 64, out.data());
        benchmark::DoNotOptimize(out);
    }
}

void BM_RsaDecrypt_Export(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        if (cryptoImpl_rsa_decrypt(f.handle, bytes(f.ciphertext), static_cast<uint32_t>(f.ciphertext.size()), &out,
                                   &length) != 0)
            state.SkipWithError("dec");
        cryptoImpl_free(out);
    }
}

void BM_RsaDecrypt_CryptoPP(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        OaepSha1::Decryptor decryptor(f.key);
        std::vector<uint8_t> out(decryptor.FixedMaxPlaintextLength());
        benchmark::DoNotOptimize(decryptor.Decrypt(f.rng, bytes(f.ciphertext), f.ciphertext.size(), out.data()));
    }
}

}  // namespace

BENCHMARK(BM_RsaSign_Export);
BENCHMARK(BM_RsaSign_CryptoPP);
BENCHMARK(BM_RsaVerify_Export);
BENCHMARK(BM_RsaVerify_CryptoPP);
BENCHMARK(BM_RsaEncrypt_Export);
BENCHMARK(BM_RsaEncrypt_CryptoPP);
BENCHMARK(BM_RsaDecrypt_Export);
BENCHMARK(BM_RsaDecrypt_CryptoPP);
