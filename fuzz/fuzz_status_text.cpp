// cryptoImpl_getErrorCodeString with arbitrary codes and buffer lengths:
// the text always ends inside the buffer and nothing is written past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tessarine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    uint32_t code;
    uint16_t length;
    std::memcpy(&code, data, 4);
    std::memcpy(&length, data + 4, 2);
    // An exactly sized heap block lets AddressSanitizer catch any overrun.
    char* buffer = static_cast<char*>(std::malloc(length ? length : 1));
    uint32_t status = cryptoImpl_getErrorCodeString(code, buffer, length);
    if (length == 0) {
        if (status != CRYPTOIMPL_ERROR_INVALID_INPUT) std::abort();
    } else {
        if (status != CRYPTOIMPL_SUCCESS || std::memchr(buffer, 0, length) == nullptr) std::abort();
    }
    std::free(buffer);
    // The NULL buffer is refused whatever the length.
    if (cryptoImpl_getErrorCodeString(code, nullptr, length) != CRYPTOIMPL_ERROR_NULL_POINTER) std::abort();
    return 0;
}
