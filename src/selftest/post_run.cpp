#include "selftest/post_run.h"

#include <cstdio>
#include <iterator>

#include "core/logger.h"
#include "selftest/integrity_check.h"
#include "selftest/self_tests.h"
#include "tessarine.h"

namespace {

const PowerUpTest kPowerUpTests[] = {
    {"CryptoSha256Test", CryptoSha256Test},         {"CryptoSha512Test", CryptoSha512Test},
    {"CryptoHmacSha256Test", CryptoHmacSha256Test}, {"CryptoHmacSha512Test", CryptoHmacSha512Test},
    {"CryptoAesCtrTest", CryptoAesCtrTest},         {"CryptoAesEcbTest", CryptoAesEcbTest},
    {"CryptoAesGcmTest", CryptoAesGcmTest},         {"CryptoPbkdf2Test", CryptoPbkdf2Test},
    {"CryptoRsaFipsTest", CryptoRsaFipsTest},
};

bool passes(const PowerUpTest& test) noexcept {
    try {
        return test.run() == CRYPTOIMPL_SUCCESS;
    } catch (...) {  // the tests answer rather than throw; a throw still fails
        return false;
    }
}

}  // namespace

PowerUpTestList shippedPowerUpTests() { return {kPowerUpTests, std::size(kPowerUpTests)}; }

const PowerUpTestList* g_powerUpTestsOverride = nullptr;

uint32_t runPowerUpTests(const PowerUpTestList& list) noexcept {
    for (size_t i = 0; i < list.count; ++i) {
        if (!passes(list.tests[i])) {
            // A fixed buffer: reporting the failure cannot fail for memory.
            char line[128];
            std::snprintf(line, sizeof line, "RUN_POST_TEST %s failed", list.tests[i].name);
            cryptoLogMessage(logsource::kNoFips, __LINE__, line);
            return CRYPTOIMPL_ERROR_FATAL;
        }
    }
    return CRYPTOIMPL_SUCCESS;
}

uint32_t runPowerUpSelfTests() {
#if !defined(TESSARINE_NO_INTEGRITY_CHECK)
    // The module's own code first: no known-answer test runs on changed code.
    static const PowerUpTest kIntegrity[] = {{"CryptoIntegrityTest", CryptoIntegrityTest}};
    if (runPowerUpTests(PowerUpTestList{kIntegrity, 1}) != CRYPTOIMPL_SUCCESS) return CRYPTOIMPL_ERROR_FATAL;
#endif
    return runPowerUpTests(g_powerUpTestsOverride != nullptr ? *g_powerUpTestsOverride : shippedPowerUpTests());
}
