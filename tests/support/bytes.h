// Byte strings for the tests, and random ones from OpenSSL's generator,
// which is independent of the library's.
#pragma once

#include <openssl/rand.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const uint8_t* data, size_t length) { return Bytes(data, data + length); }
inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The unsigned number in count bytes, least significant first.
inline uint64_t readLittleEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

inline Bytes randomBytes(size_t length) {
    Bytes out(length);
    if (RAND_bytes(out.data(), static_cast<int>(length)) != 1) throw std::runtime_error("RAND_bytes failed");
    return out;
}
