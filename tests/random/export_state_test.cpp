// Every random and RSA key export answers the state check first: 50005
// before initialisation and 50100 when disabled, before looking at its
// arguments, without a log line and without writing anything.
#include <gtest/gtest.h>

#include <functional>

#include "core/library_state.h"
#include "support/library_state_guard.h"
#include "support/log_capture.h"
#include "tessarine.h"

namespace {

TEST(RandomAndRsaKeyExports, StateCheckComesFirst) {
    static cryptoImpl_RsaKey* const kMarker = reinterpret_cast<cryptoImpl_RsaKey*>(0x1234);
    static cryptoImpl_RsaKey* out = kMarker;
    const struct {
        const char* name;
        std::function<uint32_t()> call;
    } exports[] = {
        {"cryptoImpl_srandAuto", [] { return cryptoImpl_srandAuto(); }},
        {"cryptoImpl_srand", [] { return cryptoImpl_srand(nullptr); }},
        {"cryptoImpl_rand", [] { return cryptoImpl_rand(nullptr); }},
        {"cryptoImpl_resizeDrbgPool", [] { return cryptoImpl_resizeDrbgPool(0); }},
        {"cryptoImpl_rsa_generatePrivateKey", [] { return cryptoImpl_rsa_generatePrivateKey(&out, 1); }},
        {"cryptoImpl_rsa_generatePrivateKey(NULL)", [] { return cryptoImpl_rsa_generatePrivateKey(nullptr, 2048); }},
        {"cryptoImpl_rsa_generatePublicKey", [] { return cryptoImpl_rsa_generatePublicKey(nullptr, &out); }},
        {"cryptoImpl_rsa_releasePrivateKey", [] { return cryptoImpl_rsa_releasePrivateKey(nullptr); }},
        {"cryptoImpl_rsa_releasePublicKey", [] { return cryptoImpl_rsa_releasePublicKey(nullptr); }},
    };
    const struct {
        uint32_t state, status;
    } states[] = {{kStateUninitialized, CRYPTOIMPL_ERROR_NOT_INITIALIZED}, {kStateDisabled, CRYPTOIMPL_ERROR_FATAL}};
    for (const auto& s : states) {
        ScopedLibraryState state(s.state);
        LogCapture log;
        for (const auto& e : exports) {
            EXPECT_EQ(e.call(), s.status) << e.name << " in state " << s.state;
            EXPECT_EQ(g_libraryState.load(), s.state) << e.name;
        }
        EXPECT_EQ(out, kMarker);
        EXPECT_EQ(log.count(), 0u);
    }
}

}  // namespace
