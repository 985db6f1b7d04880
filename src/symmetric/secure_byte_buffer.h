// A single-owner heap buffer that zeroes its bytes before freeing them.
// The block comes from malloc, so release() can hand it to a caller who
// frees it with cryptoImpl_free or cryptoImpl_freeSecure.
#pragma once

#include <cstddef>
#include <cstdint>

class SecureByteBuffer {
public:
    // Allocates size bytes; on failure data() is null (nothing thrown or
    // logged). Size 0 allocates nothing.
    explicit SecureByteBuffer(uint32_t size);
    ~SecureByteBuffer();
    SecureByteBuffer(const SecureByteBuffer&) = delete;
    SecureByteBuffer& operator=(const SecureByteBuffer&) = delete;

    uint8_t* data() const { return m_data; }
    uint32_t getSize() const { return m_size; }

    // Hands the block over unwiped; the buffer is then empty.
    uint8_t* release();

    // malloc, unless a test replaced it. Blocks must be releasable with
    // free(), since release() hands them to callers who free them that way.
    static void* allocate(size_t size);

    // Test seams, null in normal use: an allocator in place of malloc (to
    // make allocations fail), and what the destructor returns wiped blocks
    // through in place of free (to look at a block's bytes as it is given
    // back).
    using Allocator = void* (*)(size_t);
    using Deallocator = void (*)(void*);
    static Allocator s_allocatorOverride;
    static Deallocator s_deallocatorOverride;

private:
    uint8_t* m_data;
    uint32_t m_size;
};
