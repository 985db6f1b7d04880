// The pipeline shared by the in-place AES exports (CTR and ECB).
#pragma once

#include <cryptopp/cryptlib.h>

#include <cstdint>

#include "core/sizes.h"
#include "symmetric/secure_byte_buffer.h"

// Runs length bytes of data through cipher, unpadded, into scratch (at least
// length bytes), then copies the result over data. data changes only once
// the whole pipeline has succeeded.
void transformInPlace(CryptoPP::StreamTransformation& cipher, uint8_t* data, uint32_t length,
                      SecureByteBuffer& scratch);
