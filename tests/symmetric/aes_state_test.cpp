// The AES exports check the library state before any argument; the length
// exports answer their constants in every state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/library_state_guard.h"
#include "tessarine.h"

namespace {

struct AesCall {
    std::string name;
    std::function<uint32_t()> call;  // all pointers NULL, all lengths 0
};

std::vector<AesCall> aesCalls() {
    return {
        {"encryptAesCtr", [] { return cryptoImpl_encryptAesCtr(nullptr, 0, nullptr, nullptr); }},
        {"decryptAesCtr", [] { return cryptoImpl_decryptAesCtr(nullptr, 0, nullptr, nullptr); }},
        {"encryptAesEcb", [] { return cryptoImpl_encryptAesEcb(nullptr, 0, nullptr); }},
        {"decryptAesEcb", [] { return cryptoImpl_decryptAesEcb(nullptr, 0, nullptr); }},
        {"encryptAesGcm",
         [] { return cryptoImpl_encryptAesGcm(nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr); }},
        {"decryptAesGcm",
         [] { return cryptoImpl_decryptAesGcm(nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr); }},
    };
}

TEST(AesStateCheck, ComesBeforeEveryArgumentCheck) {
    for (const AesCall& entry : aesCalls()) {
        {
            ScopedLibraryState state(kStateUninitialized);
            EXPECT_EQ(entry.call(), CRYPTOIMPL_ERROR_NOT_INITIALIZED) << entry.name;
        }
        {
            ScopedLibraryState state(kStateDisabled);
            EXPECT_EQ(entry.call(), CRYPTOIMPL_ERROR_FATAL) << entry.name;
        }
        EXPECT_EQ(entry.call(), CRYPTOIMPL_ERROR_NULL_POINTER) << entry.name;
    }
}

TEST(AesLengths, AreConstantInEveryState) {
    for (uint32_t state : {kStateUninitialized, kStateReady, kStateDisabled}) {
        ScopedLibraryState scoped(state);
        EXPECT_EQ(cryptoImpl_keyLen(), 32u) << state;
        EXPECT_EQ(cryptoImpl_ivLen(), 16u) << state;
        EXPECT_EQ(cryptoImpl_tagLen(), 16u) << state;
        EXPECT_EQ(cryptoImpl_randLen(), 32u) << state;
    }
}

}  // namespace
