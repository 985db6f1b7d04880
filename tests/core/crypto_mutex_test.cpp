#include "core/crypto_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tessarine.h"

namespace {

TEST(CryptoMutex, LockIsReentrantAndExclusive) {
    CryptoMutex mutex;
    ASSERT_EQ(mutex.lock(), 0u);
    ASSERT_EQ(mutex.lock(), 0u);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CryptoMutexGuard guard(mutex);
        entered = true;
    });
    EXPECT_EQ(mutex.unlock(), 0u);
    EXPECT_FALSE(entered.load());  // still held once
    EXPECT_EQ(mutex.unlock(), 0u);
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(CryptoMutex, WithoutSectionAnswers50001) {
    CryptoMutex mutex;
    mutex.destroy();
    EXPECT_EQ(mutex.section(), nullptr);
    EXPECT_EQ(mutex.lock(), CRYPTOIMPL_ERROR_GENERAL);
    EXPECT_EQ(mutex.unlock(), CRYPTOIMPL_ERROR_GENERAL);
    { CryptoMutexGuard guard(mutex); }  // neither enters nor leaves
    mutex.destroy();                    // a second destroy does nothing
}

TEST(CryptoMutex, GuardLeavesOnException) {
    CryptoMutex mutex;
    try {
        CryptoMutexGuard guard(mutex);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CryptoMutexGuard guard(mutex);
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered.load());
}

}  // namespace
