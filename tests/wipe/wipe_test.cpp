// Proves that what the library promises to wipe is zero when it reaches
// free(), through an interposed free that inspects each block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "free_probe.h"
#include "symmetric/secure_byte_buffer.h"
#include "tessarine.h"

namespace {

bool allZero(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

TEST(Wipe, ProbeSeesUnwipedBlocks) {
    // Control: plain cryptoImpl_free leaves the bytes as they were.
    void* block = std::malloc(64);
    std::memset(block, 0xAB, 64);
    freeprobe::watch(block, 64);
    ASSERT_EQ(cryptoImpl_free(block), 0u);
    ASSERT_TRUE(freeprobe::watchedFreed());
    EXPECT_EQ(freeprobe::watchedBytes(), std::vector<uint8_t>(64, 0xAB));
}

TEST(Wipe, FreeSecureZeroesBeforeRelease) {
    for (uint32_t length : {1u, 17u, 64u, 1000u}) {
        void* block = std::malloc(length);
        std::memset(block, 0xAB, length);
        freeprobe::watch(block, length);
        ASSERT_EQ(cryptoImpl_freeSecure(block, length), 0u);
        ASSERT_TRUE(freeprobe::watchedFreed());
        EXPECT_TRUE(allZero(freeprobe::watchedBytes())) << length;
    }
}

TEST(Wipe, SecureByteBufferZeroesUnlessReleased) {
    {
        SecureByteBuffer buffer(48);
        ASSERT_NE(buffer.data(), nullptr);
        std::memset(buffer.data(), 0xCD, 48);
        freeprobe::watch(buffer.data(), 48);
    }
    ASSERT_TRUE(freeprobe::watchedFreed());
    EXPECT_TRUE(allZero(freeprobe::watchedBytes()));

    uint8_t* handedOver = nullptr;
    {
        SecureByteBuffer buffer(48);
        std::memset(buffer.data(), 0xCD, 48);
        handedOver = buffer.release();
        EXPECT_EQ(buffer.data(), nullptr);
        EXPECT_EQ(buffer.getSize(), 0u);
    }
    // The released block is the caller's, untouched.
    EXPECT_EQ(handedOver[47], 0xCD);
    std::free(handedOver);
}

}  // namespace
