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

    // The allocator behind every buffer; tests replace it to make
    // allocations fail.
    using Allocator = void* (*)(size_t);
    static Allocator& allocator();

private:
    uint8_t* m_data;
    uint32_t m_size;
};
