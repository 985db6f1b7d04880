#include "symmetric/secure_byte_buffer.h"

#include <cryptopp/misc.h>

#include <cstdlib>

SecureByteBuffer::Allocator SecureByteBuffer::s_allocatorOverride = nullptr;
SecureByteBuffer::Deallocator SecureByteBuffer::s_deallocatorOverride = nullptr;

void* SecureByteBuffer::allocate(size_t size) {
    return s_allocatorOverride != nullptr ? s_allocatorOverride(size) : std::malloc(size);
}

SecureByteBuffer::SecureByteBuffer(uint32_t size) : m_data(nullptr), m_size(size) {
    if (size != 0) m_data = static_cast<uint8_t*>(allocate(size));
}

SecureByteBuffer::~SecureByteBuffer() {
    if (m_data != nullptr && m_size != 0) {
        // Crypto++'s wipe writes through volatile, so the free cannot elide it.
        CryptoPP::SecureWipeBuffer(m_data, m_size);
        if (s_deallocatorOverride != nullptr) {
            s_deallocatorOverride(m_data);
        } else {
            std::free(m_data);
        }
        m_data = nullptr;
        m_size = 0;
    }
}

uint8_t* SecureByteBuffer::release() {
    uint8_t* block = m_data;
    m_data = nullptr;
    m_size = 0;
    return block;
}
