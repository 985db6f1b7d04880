#include <gtest/gtest.h>

#include <cstdlib>

#include "support/library_state_guard.h"
#include "tessarine.h"

namespace {

TEST(MemoryRelease, FreeAndFreeSecureRelease) {
    EXPECT_EQ(cryptoImpl_free(std::malloc(16)), 0u);
    EXPECT_EQ(cryptoImpl_freeSecure(std::malloc(16), 16), 0u);
    EXPECT_EQ(cryptoImpl_freeSecure(std::malloc(16), 1), 0u);
}

TEST(MemoryRelease, ArgumentChecks) {
    EXPECT_EQ(cryptoImpl_free(nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_freeSecure(nullptr, 0), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_freeSecure(nullptr, 16), CRYPTOIMPL_ERROR_NULL_POINTER);
    void* block = std::malloc(16);
    // Length 0 releases nothing: the block is still ours.
    EXPECT_EQ(cryptoImpl_freeSecure(block, 0), CRYPTOIMPL_ERROR_INVALID_INPUT);
    {
        // Outside state 1 nothing is released either.
        ScopedLibraryState state(kStateUninitialized);
        EXPECT_EQ(cryptoImpl_free(block), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
        EXPECT_EQ(cryptoImpl_freeSecure(block, 16), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    }
    {
        ScopedLibraryState state(kStateDisabled);
        EXPECT_EQ(cryptoImpl_free(block), CRYPTOIMPL_ERROR_FATAL);
    }
    std::free(block);
}

}  // namespace
