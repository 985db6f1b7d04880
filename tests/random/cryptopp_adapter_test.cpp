// HmacDrbg_CryptoPP: its checks and exceptions, drawing through the pool,
// and requests longer than 32 bits cut into pieces instead of truncated.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cryptopp/integer.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "random/hmac_drbg_cryptopp.h"
#include "random/random_test_support.h"
#include "support/log_capture.h"

namespace {

// Expects work() to throw a plain CryptoPP::Exception of OTHER_ERROR with
// the given message.
template <typename Work>
void expectThrows(const std::string& message, Work work) {
    try {
        work();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const CryptoPP::Exception& error) {
        EXPECT_EQ(typeid(error), typeid(CryptoPP::Exception));
        EXPECT_EQ(error.GetErrorType(), CryptoPP::Exception::OTHER_ERROR);
        EXPECT_EQ(error.GetWhat(), message);
    }
}

// Records the lengths the pool hands its generator and writes a marker at
// both ends of each piece, touching as little memory as possible.
std::mutex g_recordMutex;
std::vector<uint32_t> g_randLengths, g_srandLengths;

class RecordingGenerator : public HmacDrbg {
public:
    uint32_t srand(const uint8_t*, uint32_t length) override {
        std::lock_guard<std::mutex> hold(g_recordMutex);
        g_srandLengths.push_back(length);
        return 0;
    }
    uint32_t rand(uint8_t* output, uint32_t length) override {
        std::lock_guard<std::mutex> hold(g_recordMutex);
        g_randLengths.push_back(length);
        output[0] = 0xA1;
        output[length - 1] = 0xB2;
        return 0;
    }
};

class RecordingPool {
public:
    RecordingPool() : m_factory([]() -> HmacDrbg* { return new RecordingGenerator(); }) {
        EXPECT_EQ(pool.initialize(), 0u);
        EXPECT_EQ(pool.resizePool(1), 0u);
        std::lock_guard<std::mutex> hold(g_recordMutex);
        g_randLengths.clear();
        g_srandLengths.clear();
    }
    HmacDrbgPool pool;

private:
    ScopedGeneratorFactory m_factory;
};

TEST(HmacDrbgCryptoPP, Identity) {
    HmacDrbg_CryptoPP rng;
    EXPECT_EQ(rng.AlgorithmName(), "HmacDrbg");
    EXPECT_TRUE(rng.CanIncorporateEntropy());
}

TEST(HmacDrbgCryptoPP, ChecksRunDetachedFirstThenArguments) {
    HmacDrbg_CryptoPP rng;
    uint8_t out[4];
    expectThrows("Not initialized", [&] { rng.GenerateBlock(nullptr, 0); });
    expectThrows("Not initialized", [&] { rng.IncorporateEntropy(nullptr, 0); });

    HmacDrbgPool pool;  // not started: the argument checks come first
    LogCapture log;
    ASSERT_EQ(rng.initialize(&pool), 0u);
    expectThrows("Bad input", [&] { rng.GenerateBlock(nullptr, 4); });
    expectThrows("Bad input", [&] { rng.GenerateBlock(out, 0); });
    expectThrows("Bad input", [&] { rng.IncorporateEntropy(nullptr, 4); });
    expectThrows("Bad input", [&] { rng.IncorporateEntropy(out, 0); });
    EXPECT_EQ(log.count(), 0u);
}

TEST(HmacDrbgCryptoPP, AttachAndDetach) {
    HmacDrbgPool first, second;
    HmacDrbg_CryptoPP rng;
    EXPECT_FALSE(rng.isAttached());
    EXPECT_EQ(rng.initialize(&first), 0u);
    EXPECT_EQ(rng.initialize(&second), 0u);
    EXPECT_TRUE(rng.isAttached());
    EXPECT_EQ(rng.attachedPool(), &first);
    EXPECT_EQ(rng.shutdown(), 0u);
    EXPECT_EQ(rng.shutdown(), 0u);
    EXPECT_FALSE(rng.isAttached());
    EXPECT_EQ(rng.attachedPool(), nullptr);
}

TEST(HmacDrbgCryptoPP, PoolFailuresBecomeExceptions) {
    HmacDrbgPool pool;
    HmacDrbg_CryptoPP rng;
    rng.initialize(&pool);
    uint8_t out[8];
    LogCapture log;
    expectThrows("Failed to generate RNG output", [&] { rng.GenerateBlock(out, sizeof out); });
    expectThrows("Failed to seed RNG", [&] { rng.IncorporateEntropy(out, sizeof out); });
    ASSERT_EQ(log.records().size(), 2u);
    EXPECT_EQ(log.records()[0].message, "HmacDrbgPool::rand called before initialized.");
    EXPECT_EQ(log.records()[1].message, "HmacDrbgPool::srand called before initialized.");

    // A failing platform source: 50011 from the generator, thrown as well.
    ASSERT_EQ(pool.initialize(), 0u);
    ScopedRandomSourceOps source;
    source.ops().fill = [](platform::RandomHandle, uint8_t*, uint32_t) -> platform::RandomStatus { return -1; };
    expectThrows("Failed to generate RNG output", [&] { rng.GenerateBlock(out, sizeof out); });
}

TEST(HmacDrbgCryptoPP, DrawsFromThePool) {
    HmacDrbgPool pool;
    ASSERT_EQ(pool.initialize(), 0u);
    HmacDrbg_CryptoPP rng;
    rng.initialize(&pool);
    uint8_t a[32] = {0}, b[32] = {0};
    rng.GenerateBlock(a, sizeof a);
    rng.GenerateBlock(b, sizeof b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    const uint8_t seed[5] = {1, 2, 3, 4, 5};
    rng.IncorporateEntropy(seed, sizeof seed);

    // Crypto++'s word, byte and integer draws all go through the pool.
    RecordingPool recording;
    rng.shutdown();
    rng.initialize(&recording.pool);
    (void)rng.GenerateWord32(0, 1000);
    (void)rng.GenerateByte();
    CryptoPP::Integer drawn(rng, 256);
    std::lock_guard<std::mutex> hold(g_recordMutex);
    EXPECT_GE(g_randLengths.size(), 3u);
}

// Requests of 2^32 bytes or more go to the pool in pieces of at most
// 2^32 - 1 bytes, covering every byte. The buffer is reserved address
// space that only the touched pages ever back.
TEST(HmacDrbgCryptoPP, LongRequestsGoInPieces) {
    const size_t size = (size_t{1} << 32) + 5;
#if defined(_WIN32)
    void* region = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (region == nullptr) GTEST_SKIP() << "cannot reserve 4 GiB of address space";
#else
    void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) GTEST_SKIP() << "cannot reserve 4 GiB of address space";
#endif
    auto* bytes = static_cast<uint8_t*>(region);

    RecordingPool recording;
    HmacDrbg_CryptoPP rng;
    rng.initialize(&recording.pool);
    rng.GenerateBlock(bytes, size);
    rng.IncorporateEntropy(bytes, size);
    {
        std::lock_guard<std::mutex> hold(g_recordMutex);
        EXPECT_EQ(g_randLengths, (std::vector<uint32_t>{0xFFFFFFFFu, 6u}));
        EXPECT_EQ(g_srandLengths, (std::vector<uint32_t>{0xFFFFFFFFu, 6u}));
    }
    EXPECT_EQ(bytes[size - 1], 0xB2);
    EXPECT_EQ(bytes[0xFFFFFFFFu], 0xA1);
#if defined(_WIN32)
    VirtualFree(region, 0, MEM_RELEASE);
#else
    munmap(region, size);
#endif
}

}  // namespace
