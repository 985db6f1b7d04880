// 32 random bytes: the export (through the generator pool), a bare
// getrandom call, and OpenSSL's RAND_bytes, on one thread and on eight.
// Rates are per wall-clock second over all threads, so the eight-thread
// rate over the one-thread rate is how the pool scales.
#include <openssl/rand.h>

#include "bench_util.h"
#include "tessarine.h"

namespace {

constexpr int kBytes = 32;

// One generator per drawing thread, as a host that draws from eight
// threads would size the pool.
void sizePoolForThreads(benchmark::State& state) {
    if (state.thread_index() == 0 && cryptoImpl_resizeDrbgPool(static_cast<uint16_t>(state.threads())) != 0)
        state.SkipWithError("resize");
}

void BM_Rand_Export(benchmark::State& state) {
    sizePoolForThreads(state);
    uint8_t out[kBytes];
    for (auto _ : state) {
        if (cryptoImpl_rand(out) != 0) state.SkipWithError("rand");
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rand_Getrandom(benchmark::State& state) {
    uint8_t out[kBytes];
    for (auto _ : state) {
        bench::bareRandom(out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rand_OpenSSL(benchmark::State& state) {
    uint8_t out[kBytes];
    for (auto _ : state) {
        if (RAND_bytes(out, sizeof out) != 1) state.SkipWithError("RAND_bytes");
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Rand_Export)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Rand_Getrandom)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Rand_OpenSSL)->Threads(1)->Threads(8)->UseRealTime();
