#include <benchmark/benchmark.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include "tessarine.h"

namespace {

// 32 random bytes from the pool, from one thread and from several at once.
void BM_Rand_Export(benchmark::State& state) {
    uint8_t out[32];
    for (auto _ : state) benchmark::DoNotOptimize(cryptoImpl_rand(out));
    state.SetBytesProcessed(state.iterations() * 32);
}

void BM_Rand_CryptoPP(benchmark::State& state) {
    uint8_t out[32];
    for (auto _ : state) {
        CryptoPP::OS_GenerateRandomBlock(false, out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * 32);
}

void BM_RsaGenerate2048_Export(benchmark::State& state) {
    for (auto _ : state) {
        cryptoImpl_RsaKey* key = nullptr;
        benchmark::DoNotOptimize(cryptoImpl_rsa_generatePrivateKey(&key, 2048));
        cryptoImpl_rsa_releasePrivateKey(key);
    }
}

void BM_RsaGenerate2048_CryptoPP(benchmark::State& state) {
    CryptoPP::AutoSeededRandomPool rng;
    for (auto _ : state) {
        CryptoPP::InvertibleRSAFunction key;
        key.GenerateRandomWithKeySize(rng, 2048);
        benchmark::DoNotOptimize(key.Validate(rng, 3));
    }
}

}  // namespace

BENCHMARK(BM_Rand_Export)->Threads(1)->Threads(8);
BENCHMARK(BM_Rand_CryptoPP)->Threads(1)->Threads(8);
BENCHMARK(BM_RsaGenerate2048_Export)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RsaGenerate2048_CryptoPP)->Unit(benchmark::kMillisecond)->Iterations(5);
