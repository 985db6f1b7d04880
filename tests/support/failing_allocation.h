// Makes every allocation through SecureByteBuffer's allocator fail for one
// scope (the library's buffers, signatures and saved keys), then restores
// the allocator it found.
#pragma once

#include <cstddef>

#include "support/scoped_override.h"
#include "symmetric/secure_byte_buffer.h"

class ScopedFailingAllocation {
public:
    ScopedFailingAllocation() : m_override(SecureByteBuffer::s_allocatorOverride, failingAllocate) {}

private:
    static void* failingAllocate(size_t) { return nullptr; }
    ScopedOverride<SecureByteBuffer::Allocator> m_override;
};
