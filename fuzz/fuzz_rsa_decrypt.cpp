// OAEP decryption of arbitrary bytes: never crashes, writes nothing to the
// caller on failure.
#include <cstdint>
#include <cstdlib>

#include "fuzz_keys.h"
#include "tessarine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* out = nullptr;
    uint32_t outLength = 0xFFFFFFFF;
    uint32_t status = cryptoImpl_rsa_decrypt(fuzzPrivateKey(), data, static_cast<uint32_t>(size), &out, &outLength);
    if (status == CRYPTOIMPL_SUCCESS) {
        if (out == nullptr || outLength > 214) std::abort();
        cryptoImpl_free(out);
        return 0;
    }
    if (status != CRYPTOIMPL_ERROR_GENERAL && status != CRYPTOIMPL_ERROR_INVALID_INPUT &&
        status != CRYPTOIMPL_ERROR_NULL_POINTER)
        std::abort();
    if (out != nullptr || outLength != 0xFFFFFFFF) std::abort();
    return 0;
}
