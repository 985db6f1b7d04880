// One 2048-bit private key per fuzz process, made on first use.
#pragma once

#include <cstdlib>

#include "tessarine.h"

inline cryptoImpl_RsaKey* fuzzPrivateKey() {
    static cryptoImpl_RsaKey* key = [] {
        cryptoImpl_RsaKey* made = nullptr;
        if (cryptoImpl_rsa_generatePrivateKey(&made, 2048) != CRYPTOIMPL_SUCCESS) std::abort();
        return made;
    }();
    return key;
}
