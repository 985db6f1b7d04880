// SHA-256, SHA-512, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256: the exports, the
// Crypto++ calls they wrap, and OpenSSL's one-shot EVP/HMAC calls.
#include <cryptopp/hmac.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "bench_util.h"
#include "tessarine.h"

namespace {

const std::vector<uint8_t> kMacKey(32, 0x11);

template <uint32_t (*Export)(const uint8_t*, uint32_t, uint8_t*)>
void hashExport(benchmark::State& state) {
    const auto data = bench::pattern(state.range(0));
    uint8_t digest[64];
    for (auto _ : state) {
        if (Export(data.data(), static_cast<uint32_t>(data.size()), digest) != 0) state.SkipWithError("hash");
        benchmark::DoNotOptimize(digest);
    }
    bench::setBytes(state, state.range(0));
}

template <typename Hash>
void hashCryptoPP(benchmark::State& state) {
    const auto data = bench::pattern(state.range(0));
    uint8_t digest[64];
    for (auto _ : state) {
        Hash hash;
        hash.CalculateDigest(digest, data.data(), data.size());
        benchmark::DoNotOptimize(digest);
    }
    bench::setBytes(state, state.range(0));
}

void hashOpenSSL(benchmark::State& state, const EVP_MD* md) {
    const auto data = bench::pattern(state.range(0));
    uint8_t digest[64];
    for (auto _ : state) {
        if (EVP_Digest(data.data(), data.size(), digest, nullptr, md, nullptr) != 1) state.SkipWithError("EVP");
        benchmark::DoNotOptimize(digest);
    }
    bench::setBytes(state, state.range(0));
}

void BM_Sha256_Export(benchmark::State& state) { hashExport<cryptoImpl_sha256>(state); }
void BM_Sha256_CryptoPP(benchmark::State& state) { hashCryptoPP<CryptoPP::SHA256>(state); }
void BM_Sha256_OpenSSL(benchmark::State& state) { hashOpenSSL(state, EVP_sha256()); }
void BM_Sha512_Export(benchmark::State& state) { hashExport<cryptoImpl_sha512>(state); }
void BM_Sha512_CryptoPP(benchmark::State& state) { hashCryptoPP<CryptoPP::SHA512>(state); }
void BM_Sha512_OpenSSL(benchmark::State& state) { hashOpenSSL(state, EVP_sha512()); }

void BM_HmacSha256_Export(benchmark::State& state) {
    const auto data = bench::pattern(state.range(0));
    uint8_t mac[32];
    for (auto _ : state) {
        if (cryptoImpl_hmacSha256(data.data(), static_cast<uint32_t>(data.size()), kMacKey.data(),
                                  static_cast<uint32_t>(kMacKey.size()), mac) != 0)
            state.SkipWithError("hmac");
        benchmark::DoNotOptimize(mac);
    }
    bench::setBytes(state, state.range(0));
}

void BM_HmacSha256_CryptoPP(benchmark::State& state) {
    const auto data = bench::pattern(state.range(0));
    uint8_t mac[32];
    for (auto _ : state) {
        CryptoPP::HMAC<CryptoPP::SHA256> hmac(kMacKey.data(), kMacKey.size());
        hmac.CalculateDigest(mac, data.data(), data.size());
        benchmark::DoNotOptimize(mac);
    }
    bench::setBytes(state, state.range(0));
}

void BM_HmacSha256_OpenSSL(benchmark::State& state) {
    const auto data = bench::pattern(state.range(0));
    uint8_t mac[32];
    for (auto _ : state) {
        if (HMAC(EVP_sha256(), kMacKey.data(), static_cast<int>(kMacKey.size()), data.data(), data.size(), mac,
                 nullptr) == nullptr)
            state.SkipWithError("HMAC");
        benchmark::DoNotOptimize(mac);
    }
    bench::setBytes(state, state.range(0));
}

constexpr uint32_t kIterations = 10000;
const uint8_t kPassword[] = "correct horse battery staple";
const uint8_t kSalt[] = "NaCl-and-pepper!";

void BM_Pbkdf2_Export(benchmark::State& state) {
    uint8_t out[32];
    for (auto _ : state) {
        if (cryptoImpl_pbkdf2(kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt - 1, out, sizeof out, kIterations) !=
            0)
            state.SkipWithError("pbkdf2");
        benchmark::DoNotOptimize(out);
    }
}

void BM_Pbkdf2_CryptoPP(benchmark::State& state) {
    uint8_t out[32];
    for (auto _ : state) {
        CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256> pbkdf2;
        pbkdf2.DeriveKey(out, sizeof out, 0, kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt - 1, kIterations,
                         0.0);
        benchmark::DoNotOptimize(out);
    }
}

void BM_Pbkdf2_OpenSSL(benchmark::State& state) {
    uint8_t out[32];
    for (auto _ : state) {
        if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(kPassword), sizeof kPassword - 1, kSalt, sizeof kSalt - 1,
                              kIterations, EVP_sha256(), sizeof out, out) != 1)
            state.SkipWithError("PBKDF2");
        benchmark::DoNotOptimize(out);
    }
}

void hashSizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(bench::kKiB)->Arg(bench::kMiB); }

}  // namespace

BENCHMARK(BM_Sha256_Export)->Apply(hashSizes);
BENCHMARK(BM_Sha256_CryptoPP)->Apply(hashSizes);
BENCHMARK(BM_Sha256_OpenSSL)->Apply(hashSizes);
BENCHMARK(BM_Sha512_Export)->Apply(hashSizes);
BENCHMARK(BM_Sha512_CryptoPP)->Apply(hashSizes);
BENCHMARK(BM_Sha512_OpenSSL)->Apply(hashSizes);
BENCHMARK(BM_HmacSha256_Export)->Apply(hashSizes);
BENCHMARK(BM_HmacSha256_CryptoPP)->Apply(hashSizes);
BENCHMARK(BM_HmacSha256_OpenSSL)->Apply(hashSizes);
BENCHMARK(BM_Pbkdf2_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pbkdf2_CryptoPP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pbkdf2_OpenSSL)->Unit(benchmark::kMillisecond);
