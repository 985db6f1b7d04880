#include "rsa/modulus_range.h"

bool isBelowModulus(const uint8_t* value, size_t length, const CryptoPP::Integer& modulus) {
    size_t first = 0;
    while (first < length && value[first] == 0) ++first;
    const size_t significant = length - first;
    const size_t modulusBytes = modulus.ByteCount();
    if (significant != modulusBytes) return significant < modulusBytes;
    // Same number of significant bytes: the first that differs decides.
    for (size_t i = 0; i < significant; ++i) {
        const uint8_t m = modulus.GetByte(modulusBytes - 1 - i);
        if (value[first + i] != m) return value[first + i] < m;
    }
    return false;  // equal to the modulus
}
