// Many host threads on every family of exports at once, while one thread
// resizes and reseeds the pool, ending with a shutdown and a new start
// while calls are in flight. Every answer must be one its operation allows
// and every successful result must verify.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tessarine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bounded by time; STORM_SECONDS lengthens a local run.
std::chrono::milliseconds stormLength() {
    const char* seconds = std::getenv("STORM_SECONDS");
    return std::chrono::milliseconds(seconds ? std::atoi(seconds) * 1000 : 3000);
}

class Tally {
public:
    void record(const std::string& operation, uint32_t status, const std::set<uint32_t>& allowed) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts[operation][status];
        if (allowed.count(status) == 0) m_unexpected.push_back(operation + " answered " + std::to_string(status));
    }
    void fail(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unexpected.push_back(what);
    }
    std::vector<std::string> unexpected() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_unexpected;
    }
    void print() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        uint64_t total = 0;
        for (const auto& op : m_counts) {
            std::string line = "  " + op.first + ":";
            for (const auto& code : op.second) {
                line += " " + std::to_string(code.first) + "x" + std::to_string(code.second);
                total += code.second;
            }
            std::printf("%s\n", line.c_str());
        }
        std::printf("  calls in all: %llu\n", static_cast<unsigned long long>(total));
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::map<uint32_t, uint64_t>> m_counts;
    std::vector<std::string> m_unexpected;
};

// While the library restarts, a call may meet state 0 (50005); RSA
// operations whose draw meets a stopping pool answer 50001.
const std::set<uint32_t> kPlain{0, 50005};
const std::set<uint32_t> kRsaRandom{0, 50001, 50005};

struct SharedKeys {
    cryptoImpl_RsaKey* privateKey = nullptr;
    cryptoImpl_RsaKey* publicKey = nullptr;
};

void worker(unsigned seed, Clock::time_point end, const SharedKeys& keys, Tally& tally) {
    std::mt19937 random(seed);
    uint8_t key[32];
    for (auto& b : key) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> message(1 + random() % 300);
    for (auto& b : message) b = static_cast<uint8_t>(random());

    while (Clock::now() < end) {
        switch (random() % 7) {
            case 0: {
                uint8_t out[32];
                tally.record("rand", cryptoImpl_rand(out), kPlain);
                break;
            }
            case 1: {
                uint8_t iv[16];
                uint8_t* out = nullptr;
                uint32_t outLength = 0;
                uint32_t status = cryptoImpl_encryptAesGcm(message.data(), static_cast<uint32_t>(message.size()), key,
                                                           key, 7, iv, &out, &outLength);
                tally.record("encryptAesGcm", status, kPlain);
                if (status != 0) break;
                uint8_t* plain = nullptr;
                uint32_t plainLength = 0;
                status = cryptoImpl_decryptAesGcm(out, outLength, key, key, 7, iv, &plain, &plainLength);
                tally.record("decryptAesGcm", status, kPlain);
                if (status == 0) {
                    if (plainLength != message.size() || std::memcmp(plain, message.data(), plainLength) != 0)
                        tally.fail("GCM round trip gave other bytes");
                    std::free(plain);
                }
                std::free(out);
                break;
            }
            case 2: {
                std::vector<uint8_t> data = message;
                uint8_t iv[16];
                uint32_t status = cryptoImpl_encryptAesCtr(data.data(), static_cast<uint32_t>(data.size()), key, iv);
                tally.record("encryptAesCtr", status, kPlain);
                if (status != 0) break;
                status = cryptoImpl_decryptAesCtr(data.data(), static_cast<uint32_t>(data.size()), key, iv);
                tally.record("decryptAesCtr", status, kPlain);
                if (status == 0 && data != message) tally.fail("CTR round trip gave other bytes");
                break;
            }
            case 3: {
                uint8_t digest[32];
                tally.record("sha256", cryptoImpl_sha256(message.data(), static_cast<uint32_t>(message.size()), digest),
                             kPlain);
                break;
            }
            case 4:
            case 5: {
                uint8_t* signature = nullptr;
                uint32_t signatureLength = 0;
                uint32_t status =
                    cryptoImpl_rsa_sign(keys.privateKey, message.data(), static_cast<uint32_t>(message.size()),
                                        &signature, &signatureLength);
                tally.record("rsa_sign", status, kRsaRandom);
                if (status != 0) break;
                status = cryptoImpl_rsa_verify(keys.publicKey, message.data(), static_cast<uint32_t>(message.size()),
                                               signature, signatureLength);
                tally.record("rsa_verify", status, kPlain);
                std::free(signature);
                break;
            }
            default: {
                uint8_t seedBytes[32] = {1};
                tally.record("srand", cryptoImpl_srand(seedBytes), kPlain);
                break;
            }
        }
    }
}

TEST(Storm, ManyThreadsWhilePoolResizesAndLibraryRestarts) {
    ASSERT_EQ(cryptoImpl_isInitialized(), 1u);
    SharedKeys keys;
    ASSERT_EQ(cryptoImpl_rsa_generatePrivateKey(&keys.privateKey, 2048), 0u);
    ASSERT_EQ(cryptoImpl_rsa_generatePublicKey(keys.privateKey, &keys.publicKey), 0u);

    Tally tally;
    const auto length = stormLength();
    const auto end = Clock::now() + length;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < 8; ++i) threads.emplace_back(worker, 1000 + i, end, std::cref(keys), std::ref(tally));

    // The pool changes shape under the drawing threads.
    std::thread resizer([&] {
        std::mt19937 random(7);
        while (Clock::now() < end - length / 4) {
            tally.record("resizeDrbgPool", cryptoImpl_resizeDrbgPool(static_cast<uint16_t>(1 + random() % 50)), kPlain);
            uint8_t seedBytes[32] = {2};
            tally.record("srand(resizer)", cryptoImpl_srand(seedBytes), kPlain);
        }
        // The last stretch: a shutdown and a new start with calls in flight.
        tally.record("shutdown", cryptoImpl_shutdown(), {0});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tally.record("initialize", cryptoImpl_initialize(), {0});
    });

    resizer.join();
    for (auto& thread : threads) thread.join();
    tally.print();
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
    for (const std::string& problem : tally.unexpected()) ADD_FAILURE() << problem;

    EXPECT_EQ(cryptoImpl_rsa_releasePublicKey(keys.publicKey), 0u);
    EXPECT_EQ(cryptoImpl_rsa_releasePrivateKey(keys.privateKey), 0u);
}

}  // namespace
