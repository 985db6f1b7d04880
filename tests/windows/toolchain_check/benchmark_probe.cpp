// Links Google Benchmark for the target; the test only lists the benchmarks.
#include <benchmark/benchmark.h>
#include <cryptopp/sha.h>

static void BM_Sha256(benchmark::State& state) {
    CryptoPP::SHA256 hash;
    CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
    const CryptoPP::byte data[64] = {};
    for (auto _ : state) {
        hash.CalculateDigest(digest, data, sizeof(data));
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_Sha256);
