// Whether a big-endian byte string, read as an unsigned integer, lies below
// an RSA modulus. Signatures and ciphertexts are public, so no constant-time
// care is needed; decoding them into an Integer first costs more than the
// public-key operation's frame should.
#pragma once
#include <cryptopp/integer.h>

#include <cstddef>
#include <cstdint>

bool isBelowModulus(const uint8_t* value, size_t length, const CryptoPP::Integer& modulus);
