// Makes every allocation through SecureByteBuffer's allocator fail for one
// scope (the library's buffers, signatures and saved keys), then restores
// the allocator it found.
#pragma once

#include <cstddef>

#include "symmetric/secure_byte_buffer.h"

class ScopedFailingAllocation {
public:
    ScopedFailingAllocation() : m_saved(SecureByteBuffer::allocator()) {
        SecureByteBuffer::allocator() = [](size_t) -> void* { return nullptr; };
    }
    ~ScopedFailingAllocation() { SecureByteBuffer::allocator() = m_saved; }
    ScopedFailingAllocation(const ScopedFailingAllocation&) = delete;
    ScopedFailingAllocation& operator=(const ScopedFailingAllocation&) = delete;

private:
    SecureByteBuffer::Allocator m_saved;
};
