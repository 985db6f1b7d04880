#include "symmetric/aes_in_place.h"

#include <cryptopp/filters.h>

#include <cstring>

void transformInPlace(CryptoPP::StreamTransformation& cipher, uint8_t* data, uint32_t length,
                      SecureByteBuffer& scratch) {
    // The source owns the filter, the filter the sink; all go when it has pumped.
    CryptoPP::StringSource(
        data, length, true,
        new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::ArraySink(scratch.data(), length),
                                                 CryptoPP::BlockPaddingSchemeDef::NO_PADDING));
    std::memcpy(data, scratch.data(), length);
}
