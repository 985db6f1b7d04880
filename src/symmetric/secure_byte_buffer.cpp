#include "symmetric/secure_byte_buffer.h"

#include <cryptopp/misc.h>

#include <cstdlib>

SecureByteBuffer::Allocator& SecureByteBuffer::allocator() {
    static Allocator current = &std::malloc;
    return current;
}

SecureByteBuffer::Deallocator& SecureByteBuffer::deallocator() {
    static Deallocator current = &std::free;
    return current;
}

SecureByteBuffer::SecureByteBuffer(uint32_t size) : m_data(nullptr), m_size(size) {
    if (size != 0) m_data = static_cast<uint8_t*>(allocator()(size));
}

SecureByteBuffer::~SecureByteBuffer() {
    if (m_data != nullptr && m_size != 0) {
        // Crypto++'s wipe writes through volatile, so the free cannot elide it.
        CryptoPP::SecureWipeBuffer(m_data, m_size);
        deallocator()(m_data);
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
