// HmacDrbgPool: resize rules, stop and restart, reseeding, and drawing
// from many threads while the pool is resized, reseeded and stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "random/hmac_drbg_pool.h"
#include "random/random_test_support.h"
#include "support/lock_probe.h"
#include "support/log_capture.h"

namespace {

// Tracks use, so a test can prove no generator is destroyed, reseeded or
// drawn from by two threads at once.
std::atomic<int> g_violations{0};
std::atomic<int> g_liveGenerators{0};

class CheckedGenerator : public HmacDrbg {
public:
    CheckedGenerator() { g_liveGenerators++; }
    ~CheckedGenerator() override {
        if (m_inUse.load() != 0) g_violations++;
        g_liveGenerators--;
    }
    uint32_t srand(const uint8_t* seed, uint32_t length) override {
        Use use(this);
        return HmacDrbg::srand(seed, length);
    }
    uint32_t rand(uint8_t* output, uint32_t length) override {
        Use use(this);
        std::this_thread::yield();
        return HmacDrbg::rand(output, length);
    }

private:
    struct Use {
        explicit Use(CheckedGenerator* g) : generator(g) {
            if (generator->m_inUse.fetch_add(1) != 0) g_violations++;
        }
        ~Use() { generator->m_inUse.fetch_sub(1); }
        CheckedGenerator* generator;
    };
    std::atomic<int> m_inUse{0};
};

HmacDrbg* newCheckedGenerator() { return new CheckedGenerator(); }

bool lockIsFree(HmacDrbgPool& pool) { return lockIsFreeForOtherThreads(pool.lock()); }

TEST(HmacDrbgPool, StartsWithFourGenerators) {
    HmacDrbgPool pool;
    EXPECT_FALSE(pool.isInitialized());
    EXPECT_EQ(pool.activeCount(), 0u);
    ASSERT_EQ(pool.initialize(), 0u);
    EXPECT_TRUE(pool.isInitialized());
    EXPECT_EQ(pool.activeCount(), 4u);
    for (uint16_t i = 0; i < 50; ++i) EXPECT_EQ(pool.generatorAt(i) != nullptr, i < 4) << i;
    // A second start changes nothing.
    HmacDrbg* first = pool.generatorAt(0);
    ASSERT_EQ(pool.initialize(), 0u);
    EXPECT_EQ(pool.generatorAt(0), first);
    uint8_t a[32], b[32];
    ASSERT_EQ(pool.rand(a, sizeof a), 0u);
    ASSERT_EQ(pool.rand(b, sizeof b), 0u);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(HmacDrbgPool, ResizeRules) {
    HmacDrbgPool pool;
    ASSERT_EQ(pool.initialize(), 0u);
    LogCapture log;

    for (uint16_t bad : {0, 51, 0xFFFF}) {
        log.clear();
        EXPECT_EQ(pool.resizePool(bad), CRYPTOIMPL_ERROR_INVALID_INPUT) << bad;
        EXPECT_EQ(pool.activeCount(), 4u);
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].message,
                  "HmacDrbgPool::resizePoolInternal called with bad size (" + std::to_string(bad) + ").");
        EXPECT_EQ(log.records()[0].sourceFile, "TessarineWinDrbg");
    }
    log.clear();

    // Same size: nothing changes, the start hint included.
    uint8_t out[8];
    for (int i = 0; i < 20 && pool.nextIndex() == 0; ++i) ASSERT_EQ(pool.rand(out, sizeof out), 0u);
    uint16_t hint = pool.nextIndex();
    EXPECT_EQ(pool.resizePool(4), 0u);
    EXPECT_EQ(pool.nextIndex(), hint);

    // Growing keeps the old generators; shrinking destroys only the top ones.
    HmacDrbg* old[4];
    for (uint16_t i = 0; i < 4; ++i) old[i] = pool.generatorAt(i);
    ASSERT_EQ(pool.resizePool(8), 0u);
    EXPECT_EQ(pool.activeCount(), 8u);
    EXPECT_EQ(pool.nextIndex(), 0u);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(pool.generatorAt(i), old[i]);
    for (uint16_t i = 4; i < 8; ++i) EXPECT_NE(pool.generatorAt(i), nullptr);
    ASSERT_EQ(pool.resizePool(4), 0u);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(pool.generatorAt(i), old[i]);
    for (uint16_t i = 4; i < 50; ++i) EXPECT_EQ(pool.generatorAt(i), nullptr);

    ASSERT_EQ(pool.resizePool(50), 0u);
    for (uint16_t i = 0; i < 50; ++i) EXPECT_NE(pool.generatorAt(i), nullptr);
    ASSERT_EQ(pool.resizePool(1), 0u);
    EXPECT_EQ(pool.activeCount(), 1u);
    EXPECT_EQ(pool.generatorAt(0), old[0]);
    for (uint16_t i = 1; i < 50; ++i) EXPECT_EQ(pool.generatorAt(i), nullptr);
    EXPECT_EQ(pool.rand(out, sizeof out), 0u);
    EXPECT_EQ(log.count(), 0u);
}

TEST(HmacDrbgPool, StoppedPoolRefusesWithLogLinesAndRestarts) {
    HmacDrbgPool pool;
    ASSERT_EQ(pool.initialize(), 0u);
    EXPECT_EQ(pool.shutdown(), 0u);
    EXPECT_EQ(pool.shutdown(), 0u);
    EXPECT_FALSE(pool.isInitialized());
    EXPECT_EQ(pool.activeCount(), 0u);
    for (uint16_t i = 0; i < 50; ++i) EXPECT_EQ(pool.generatorAt(i), nullptr);

    LogCapture log;
    uint8_t out[8] = {0};
    EXPECT_EQ(pool.rand(out, sizeof out), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(pool.srand(out, sizeof out), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(pool.resizePool(8), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "HmacDrbgPool::rand called before initialized.");
    EXPECT_EQ(records[1].message, "HmacDrbgPool::srand called before initialized.");
    EXPECT_EQ(records[2].message, "HmacDrbgPool::resizePool called before initialized.");
    for (const auto& record : records) EXPECT_EQ(record.severity, 4);

    ASSERT_EQ(pool.initialize(), 0u);
    EXPECT_EQ(pool.activeCount(), 4u);
    EXPECT_NE(pool.generatorAt(0), nullptr);
}

TEST(HmacDrbgPool, ReseedVisitsEverySlotAndLeavesTheLastAsHint) {
    HmacDrbgPool pool;
    ASSERT_EQ(pool.initialize(), 0u);
    const uint8_t seed[32] = {1};
    EXPECT_EQ(pool.srand(seed, sizeof seed), 0u);
    EXPECT_EQ(pool.nextIndex(), 3u);
    ASSERT_EQ(pool.resizePool(7), 0u);
    EXPECT_EQ(pool.srand(seed, sizeof seed), 0u);
    EXPECT_EQ(pool.nextIndex(), 6u);
}

// Generators numbered in creation order; the one numbered failAt refuses
// its seed, and every reseed call is recorded.
struct SeedRecordingGenerator : HmacDrbg {
    static std::atomic<int> created, failAt;
    static std::vector<int> seeded;
    int number = created.fetch_add(1);
    uint32_t srand(const uint8_t*, uint32_t) override {
        seeded.push_back(number);
        return number == failAt ? CRYPTOIMPL_ERROR_RANDOM_SOURCE : CRYPTOIMPL_SUCCESS;
    }
};
std::atomic<int> SeedRecordingGenerator::created{0}, SeedRecordingGenerator::failAt{-1};
std::vector<int> SeedRecordingGenerator::seeded;

TEST(HmacDrbgPool, ReseedStopsAtTheFirstFailingGenerator) {
    ScopedGeneratorFactory factory([]() -> HmacDrbg* { return new SeedRecordingGenerator(); });
    SeedRecordingGenerator::created = 0;
    SeedRecordingGenerator::failAt = 1;
    SeedRecordingGenerator::seeded.clear();
    HmacDrbgPool pool;
    ASSERT_EQ(pool.initialize(), 0u);
    const uint8_t seed[32] = {1};
    EXPECT_EQ(pool.srand(seed, sizeof seed), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    EXPECT_EQ(SeedRecordingGenerator::seeded, (std::vector<int>{0, 1}));  // slots 2 and 3 untouched
    EXPECT_EQ(pool.nextIndex(), 1u);
    EXPECT_TRUE(lockIsFree(pool));
    uint8_t out[8];
    EXPECT_EQ(pool.rand(out, sizeof out), 0u);  // every slot was freed again
    EXPECT_TRUE(pool.isInitialized());
}

// A generator that cannot start: every generator is released and 50100.
TEST(HmacDrbgPool, GeneratorThatCannotStartReleasesThePool) {
    HmacDrbgPool pool;
    ASSERT_EQ(pool.initialize(), 0u);
    {
        ScopedGeneratorFactory factory(newUnstartableGenerator);
        EXPECT_EQ(pool.resizePool(6), CRYPTOIMPL_ERROR_FATAL);
    }
    EXPECT_FALSE(pool.isInitialized());
    EXPECT_EQ(pool.activeCount(), 0u);
    for (uint16_t i = 0; i < 50; ++i) EXPECT_EQ(pool.generatorAt(i), nullptr);
    EXPECT_TRUE(lockIsFree(pool));

    ScopedGeneratorFactory factory(newUnstartableGenerator);
    HmacDrbgPool fresh;
    EXPECT_EQ(fresh.initialize(), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_FALSE(fresh.isInitialized());
    EXPECT_EQ(fresh.generatorAt(0), nullptr);
}

// Out of memory while growing: 50006, the lock left, the slots filled so
// far kept, the counts unchanged; the pool goes on working.
TEST(HmacDrbgPool, AllocationFailureWhileGrowingReports50006) {
    HmacDrbgPool pool;
    ASSERT_EQ(pool.initialize(), 0u);
    {
        ScopedGeneratorFactory factory(LimitedFactory::create);
        LimitedFactory::remaining = 2;
        EXPECT_EQ(pool.resizePool(8), CRYPTOIMPL_ERROR_ALLOCATION);
    }
    EXPECT_TRUE(lockIsFree(pool));
    EXPECT_TRUE(pool.isInitialized());
    EXPECT_EQ(pool.activeCount(), 4u);
    EXPECT_NE(pool.generatorAt(4), nullptr);
    EXPECT_NE(pool.generatorAt(5), nullptr);
    EXPECT_EQ(pool.generatorAt(6), nullptr);
    uint8_t out[8];
    EXPECT_EQ(pool.rand(out, sizeof out), 0u);
    ASSERT_EQ(pool.resizePool(8), 0u);
    EXPECT_EQ(pool.activeCount(), 8u);

    // Out of memory on the first start: nothing is left behind.
    ScopedGeneratorFactory factory(LimitedFactory::create);
    LimitedFactory::remaining = 1;
    HmacDrbgPool fresh;
    EXPECT_EQ(fresh.initialize(), CRYPTOIMPL_ERROR_ALLOCATION);
    EXPECT_FALSE(fresh.isInitialized());
    EXPECT_TRUE(lockIsFree(fresh));
}

TEST(HmacDrbgPool, FiftyThreadsShareOneGenerator) {
    ScopedGeneratorFactory factory(newCheckedGenerator);
    g_violations = 0;
    HmacDrbgPool pool;
    ASSERT_EQ(pool.initialize(), 0u);
    ASSERT_EQ(pool.resizePool(1), 0u);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 50; ++t) {
        threads.emplace_back([&] {
            uint8_t out[32];
            for (int i = 0; i < 20; ++i) {
                if (pool.rand(out, sizeof out) != 0) failures++;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(g_violations.load(), 0);
}

// Drawing threads while another thread grows, shrinks, reseeds and finally
// stops the pool: every draw succeeds until the stop, waiters then answer
// 50005, and no generator is used by two threads or destroyed in use.
TEST(HmacDrbgPool, DrawingWhileResizingReseedingAndStopping) {
    ScopedGeneratorFactory factory(newCheckedGenerator);
    g_violations = 0;
    {
        HmacDrbgPool pool;
        ASSERT_EQ(pool.initialize(), 0u);
        std::atomic<bool> stopped{false};
        std::atomic<int> unexpected{0}, refused{0}, drawn{0};
        std::vector<std::thread> drawers;
        for (int t = 0; t < 12; ++t) {
            drawers.emplace_back([&] {
                uint8_t out[16];
                for (;;) {
                    bool wasStopped = stopped.load();
                    uint32_t status = pool.rand(out, sizeof out);
                    if (status == 0) {
                        drawn++;
                    } else if (status == CRYPTOIMPL_ERROR_NOT_INITIALIZED) {
                        refused++;
                        break;
                    } else {
                        unexpected++;
                    }
                    if (wasStopped) break;
                }
            });
        }
        LogCapture log;  // keeps the stopped pool's log lines from stderr
        // The drawers are under way before the first resize, so the resizes
        // race real draws however the threads are scheduled.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (drawn.load() < 100 && unexpected.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        const uint8_t seed[32] = {7};
        const uint16_t sizes[] = {1, 50, 2, 17, 1, 33, 4, 50, 1, 9};
        for (int round = 0; round < 5; ++round) {
            for (uint16_t size : sizes) {
                EXPECT_EQ(pool.resizePool(size), 0u);
                EXPECT_EQ(pool.srand(seed, sizeof seed), 0u);
                std::this_thread::yield();
            }
        }
        EXPECT_EQ(pool.shutdown(), 0u);
        stopped = true;
        for (auto& thread : drawers) thread.join();
        EXPECT_EQ(unexpected.load(), 0);
        EXPECT_GT(drawn.load(), 0);
        EXPECT_EQ(g_liveGenerators.load(), 0);
    }
    EXPECT_EQ(g_violations.load(), 0);
}

// A thread parked waiting for the only slot gives up with 50005 and no log
// line when the pool stops; the thread that holds the slot finishes first.
class BlockingGenerator : public HmacDrbg {
public:
    static std::atomic<bool> entered, release, destroyedInUse;
    std::atomic<bool> inUse{false};
    ~BlockingGenerator() override {
        if (inUse.load()) destroyedInUse = true;
    }
    uint32_t rand(uint8_t* output, uint32_t length) override {
        inUse = true;
        entered = true;
        while (!release.load()) std::this_thread::yield();
        uint32_t status = HmacDrbg::rand(output, length);
        inUse = false;
        return status;
    }
};
std::atomic<bool> BlockingGenerator::entered{false}, BlockingGenerator::release{false},
    BlockingGenerator::destroyedInUse{false};

TEST(HmacDrbgPool, WaiterGivesUpWhenThePoolStops) {
    BlockingGenerator::entered = false;
    BlockingGenerator::release = false;
    BlockingGenerator::destroyedInUse = false;
    ScopedGeneratorFactory factory([]() -> HmacDrbg* { return new BlockingGenerator(); });
    HmacDrbgPool pool;
    ASSERT_EQ(pool.initialize(), 0u);
    ASSERT_EQ(pool.resizePool(1), 0u);
    LogCapture log;
    uint32_t holderStatus = 1, waiterStatus = 1;
    uint8_t a[8], b[8];
    std::thread holder([&] { holderStatus = pool.rand(a, sizeof a); });
    while (!BlockingGenerator::entered.load()) std::this_thread::yield();
    std::thread waiter([&] { waiterStatus = pool.rand(b, sizeof b); });
    // Give the waiter time to start circling, then stop the pool: the stop
    // marks the pool stopped and waits for the holder.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::thread stopper([&] { pool.shutdown(); });
    while (pool.isInitialized()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    BlockingGenerator::release = true;
    holder.join();
    stopper.join();
    waiter.join();
    EXPECT_EQ(holderStatus, 0u);
    EXPECT_EQ(waiterStatus, CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    EXPECT_FALSE(BlockingGenerator::destroyedInUse.load());
    EXPECT_EQ(log.count(), 0u);
}

}  // namespace
