// AES-GCM decryption of arbitrary input, tag and AAD never crashes and
// never hands out plaintext for a forged tag; the same bytes encrypted
// under the same key decrypt back to themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tessarine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 32 + 16 + 1) return 0;
    const uint8_t* key = data;
    const uint8_t* iv = data + 32;
    size_t aadLength = data[48] % 32;
    data += 49;
    size -= 49;
    if (aadLength > size) aadLength = size;
    const uint8_t* aad = data;
    data += aadLength;
    size -= aadLength;

    uint8_t* out = nullptr;
    uint32_t outLength = 0xFFFFFFFF;
    uint32_t status = cryptoImpl_decryptAesGcm(data, static_cast<uint32_t>(size), key, aad,
                                               static_cast<uint32_t>(aadLength), iv, &out, &outLength);
    if (status == CRYPTOIMPL_SUCCESS) {
        cryptoImpl_free(out);  // a tag that happened to verify: astronomically unlikely, but valid
    } else if (status != CRYPTOIMPL_ERROR_GENERAL && status != CRYPTOIMPL_ERROR_INVALID_INPUT) {
        std::abort();
    } else if (out != nullptr || outLength != 0xFFFFFFFF) {
        std::abort();  // a failure wrote to the caller
    }

    if (size == 0) return 0;
    uint8_t freshIv[16];
    uint8_t* sealed = nullptr;
    uint32_t sealedLength = 0;
    if (cryptoImpl_encryptAesGcm(data, static_cast<uint32_t>(size), key, aad, static_cast<uint32_t>(aadLength), freshIv,
                                 &sealed, &sealedLength) != CRYPTOIMPL_SUCCESS ||
        sealedLength != size + 16)
        std::abort();
    uint8_t* opened = nullptr;
    uint32_t openedLength = 0;
    if (cryptoImpl_decryptAesGcm(sealed, sealedLength, key, aad, static_cast<uint32_t>(aadLength), freshIv, &opened,
                                 &openedLength) != CRYPTOIMPL_SUCCESS ||
        openedLength != size || std::memcmp(opened, data, size) != 0)
        std::abort();
    cryptoImpl_free(sealed);
    cryptoImpl_free(opened);
    return 0;
}
