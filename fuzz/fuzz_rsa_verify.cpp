// PSS verification of arbitrary messages and signatures: never crashes,
// never accepts a signature it did not make.
#include <cstdint>
#include <cstdlib>

#include "fuzz_keys.h"
#include "tessarine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t split = 1 + data[0] % (size - 1);
    uint32_t status = cryptoImpl_rsa_verify(fuzzPrivateKey(), data + 1, static_cast<uint32_t>(split - 1), data + split,
                                            static_cast<uint32_t>(size - split));
    if (status != CRYPTOIMPL_ERROR_SIGNATURE && status != CRYPTOIMPL_ERROR_INVALID_INPUT) std::abort();
    return 0;
}
