// Private and public key import with selectors 0, 1 and 2 over arbitrary
// bytes: a key that loads must save and load again to the same key.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessarine.h"

namespace {

using Load = uint32_t (*)(const uint8_t*, uint32_t, uint32_t, cryptoImpl_RsaKey**);
using Save = uint32_t (*)(uint8_t**, uint32_t*, uint32_t, cryptoImpl_RsaKey*);

std::string saved(Save save, uint32_t selector, cryptoImpl_RsaKey* key) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    if (save(&out, &length, selector, key) != CRYPTOIMPL_SUCCESS) std::abort();
    std::string text(reinterpret_cast<char*>(out), length);
    cryptoImpl_free(out);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool privateKey = data[0] & 1;
    const uint32_t selector = (data[0] >> 1) % 3;
    Load load = privateKey ? cryptoImpl_rsa_loadPrivateKeyBer : cryptoImpl_rsa_loadPublicKeyBer;
    Save save = privateKey ? cryptoImpl_rsa_savePrivateKeyDer : cryptoImpl_rsa_savePublicKeyDer;
    auto release = privateKey ? cryptoImpl_rsa_releasePrivateKey : cryptoImpl_rsa_releasePublicKey;

    cryptoImpl_RsaKey* key = nullptr;
    uint32_t status = load(data + 1, static_cast<uint32_t>(size - 1), selector, &key);
    if (status != CRYPTOIMPL_SUCCESS) {
        if (key != nullptr) std::abort();
        if (status != CRYPTOIMPL_ERROR_GENERAL && status != CRYPTOIMPL_ERROR_INVALID_INPUT &&
            status != CRYPTOIMPL_ERROR_KEY_VALIDATION)
            std::abort();
        return 0;
    }
    const std::string first = saved(save, selector, key);
    cryptoImpl_RsaKey* again = nullptr;
    if (load(reinterpret_cast<const uint8_t*>(first.data()), static_cast<uint32_t>(first.size()), selector, &again) !=
        CRYPTOIMPL_SUCCESS)
        std::abort();
    if (saved(save, selector, again) != first) std::abort();
    release(again);
    release(key);
    return 0;
}
