#include <benchmark/benchmark.h>
#include <cryptopp/hmac.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include <vector>

#include "tessarine.h"

namespace {

void BM_Sha256_Export(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a);
    uint8_t digest[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(cryptoImpl_sha256(data.data(), static_cast<uint32_t>(data.size()), digest));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Sha256_CryptoPP(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a);
    uint8_t digest[32];
    for (auto _ : state) {
        CryptoPP::SHA256 hash;
        hash.CalculateDigest(digest, data.data(), data.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_HmacSha512_Export(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a), key(64, 0x11);
    uint8_t mac[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(cryptoImpl_hmacSha512(data.data(), static_cast<uint32_t>(data.size()), key.data(),
                                                       static_cast<uint32_t>(key.size()), mac));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_HmacSha512_CryptoPP(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a), key(64, 0x11);
    uint8_t mac[64];
    for (auto _ : state) {
        CryptoPP::HMAC<CryptoPP::SHA512> hmac(key.data(), key.size());
        hmac.CalculateDigest(mac, data.data(), data.size());
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Pbkdf2_Export(benchmark::State& state) {
    const uint8_t password[] = "password", salt[] = "salt";
    uint8_t out[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(cryptoImpl_pbkdf2(password, 8, salt, 4, out, 32, 1000));
    }
}

void BM_Pbkdf2_CryptoPP(benchmark::State& state) {
    const uint8_t password[] = "password", salt[] = "salt";
    uint8_t out[32];
    for (auto _ : state) {
        CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256> pbkdf2;
        pbkdf2.DeriveKey(out, 32, 0, password, 8, salt, 4, 1000, 0.0);
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

BENCHMARK(BM_Sha256_Export)->Arg(64)->Arg(4096);
BENCHMARK(BM_Sha256_CryptoPP)->Arg(64)->Arg(4096);
BENCHMARK(BM_HmacSha512_Export)->Arg(64)->Arg(4096);
BENCHMARK(BM_HmacSha512_CryptoPP)->Arg(64)->Arg(4096);
BENCHMARK(BM_Pbkdf2_Export);
BENCHMARK(BM_Pbkdf2_CryptoPP);
