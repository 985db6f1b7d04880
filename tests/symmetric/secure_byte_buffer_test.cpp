// SecureByteBuffer: wiped before it is freed, handed over unwiped by
// release(), and an allocation failure leaves it empty.
#include "symmetric/secure_byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "support/scoped_override.h"

namespace {

// Every block the buffer gives back, with its bytes at that moment.
std::map<void*, size_t> g_sizes;
std::vector<std::vector<uint8_t>> g_returned;

void* recordingAlloc(size_t size) {
    void* block = std::malloc(size);
    g_sizes[block] = size;
    return block;
}

void recordingFree(void* block) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    g_returned.emplace_back(bytes, bytes + g_sizes[block]);
    g_sizes.erase(block);
    std::free(block);
}

void* failingAlloc(size_t) { return nullptr; }

using Allocator = decltype(SecureByteBuffer::s_allocatorOverride);
using Deallocator = decltype(SecureByteBuffer::s_deallocatorOverride);

class SecureByteBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_sizes.clear();
        g_returned.clear();
    }

    ScopedOverride<Allocator> m_allocator{SecureByteBuffer::s_allocatorOverride, recordingAlloc};
    ScopedOverride<Deallocator> m_deallocator{SecureByteBuffer::s_deallocatorOverride, recordingFree};
};

TEST_F(SecureByteBufferTest, ZeroesItsBytesBeforeFreeingThem) {
    {
        SecureByteBuffer buffer(37);
        ASSERT_NE(buffer.data(), nullptr);
        EXPECT_EQ(buffer.getSize(), 37u);
        std::memset(buffer.data(), 0xA7, 37);
    }
    ASSERT_EQ(g_returned.size(), 1u);
    EXPECT_EQ(g_returned[0], std::vector<uint8_t>(37, 0));
}

TEST_F(SecureByteBufferTest, ReleaseHandsTheBlockOverUnwiped) {
    uint8_t* block = nullptr;
    {
        SecureByteBuffer buffer(16);
        std::memset(buffer.data(), 0x3C, 16);
        block = buffer.release();
        EXPECT_EQ(buffer.data(), nullptr);
        EXPECT_EQ(buffer.getSize(), 0u);
    }
    EXPECT_TRUE(g_returned.empty());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 16), std::vector<uint8_t>(16, 0x3C));
    std::free(block);
    g_sizes.clear();
}

TEST_F(SecureByteBufferTest, SizeZeroAndFailedAllocationsHoldNothing) {
    {
        SecureByteBuffer empty(0);
        EXPECT_EQ(empty.data(), nullptr);
        EXPECT_EQ(empty.getSize(), 0u);
    }
    EXPECT_TRUE(g_sizes.empty());
    {
        ScopedOverride<Allocator> failing(SecureByteBuffer::s_allocatorOverride, failingAlloc);
        SecureByteBuffer failed(64);
        EXPECT_EQ(failed.data(), nullptr);
        EXPECT_EQ(failed.getSize(), 64u);
    }
    EXPECT_TRUE(g_returned.empty());
}

}  // namespace
