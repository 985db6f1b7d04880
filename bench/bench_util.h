// Shared pieces of the benchmarks. Every row runs three ways in one run:
// the export (BM_<Row>_Export), the raw recipe it wraps (BM_<Row>_CryptoPP,
// or BM_<Row>_Getrandom where the recipe is the platform call itself) and the
// peer a user might pick instead (BM_<Row>_OpenSSL). tools/bench_report.py
// pairs them by those names.
#pragma once

#include <benchmark/benchmark.h>
#include <cryptopp/cryptlib.h>

#if defined(_WIN32)
#include <windows.h>
// after windows.h, whose types it uses
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace bench {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * 1024;

// Set by the CI smoke run: every benchmark runs a single time.
inline bool quickRun() { return std::getenv("TESSARINE_BENCH_QUICK") != nullptr; }

// Slow rows (key generation, load-to-ready) are timed one call per
// repetition, so the report's median is the median call.
inline void slowRow(benchmark::internal::Benchmark* b, int calls) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(quickRun() ? 1 : calls);
}

inline std::vector<uint8_t> pattern(size_t length) {
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
    return data;
}

// The platform call a raw recipe makes where the export draws random bytes.
inline void bareRandom(uint8_t* out, size_t length) {
#if defined(_WIN32)
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        std::abort();
    }
#else
    while (length != 0) {
        const ssize_t got = getrandom(out, length, 0);
        if (got <= 0) std::abort();
        out += got;
        length -= static_cast<size_t>(got);
    }
#endif
}

// A Crypto++ generator over bare getrandom: the raw side of what the
// library's generator adapter does over its pool.
class BareRandom : public CryptoPP::RandomNumberGenerator {
public:
    void GenerateBlock(CryptoPP::byte* output, size_t size) override { bareRandom(output, size); }
};

inline void setBytes(benchmark::State& state, int64_t perCall) {
    state.SetBytesProcessed(state.iterations() * perCall);
}

}  // namespace bench
