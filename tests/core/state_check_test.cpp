// Every export with the state check answers 50005 before initialisation and
// 50100 when disabled, before it looks at any argument.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/library_state_guard.h"
#include "tessarine.h"

namespace {

struct StateCheckedCall {
    std::string name;
    std::function<uint32_t()> call;  // all pointers NULL, all lengths 0
};

std::vector<StateCheckedCall> stateCheckedCalls() {
    return {
        {"getErrorCodeString", [] { return cryptoImpl_getErrorCodeString(0, nullptr, 0); }},
        {"free", [] { return cryptoImpl_free(nullptr); }},
        {"freeSecure", [] { return cryptoImpl_freeSecure(nullptr, 0); }},
        {"sha256", [] { return cryptoImpl_sha256(nullptr, 0, nullptr); }},
        {"sha512", [] { return cryptoImpl_sha512(nullptr, 0, nullptr); }},
        {"hmacSha256", [] { return cryptoImpl_hmacSha256(nullptr, 0, nullptr, 0, nullptr); }},
        {"hmacSha512", [] { return cryptoImpl_hmacSha512(nullptr, 0, nullptr, 0, nullptr); }},
        {"pbkdf2", [] { return cryptoImpl_pbkdf2(nullptr, -1, nullptr, -1, nullptr, 0, 0); }},
    };
}

TEST(StateCheck, ComesBeforeEveryArgumentCheck) {
    for (const StateCheckedCall& entry : stateCheckedCalls()) {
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

}  // namespace
