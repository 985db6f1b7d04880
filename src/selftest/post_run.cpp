#include "selftest/post_run.h"

#include <cstdio>
#include <iterator>

#include "core/logger.h"
#include "selftest/integrity_check.h"
#include "selftest/self_tests.h"
#include "tessarine.h"

// The nine known-answer tests in their fixed order, once as the table that
// tests read and once as the shipped run's direct calls.
// clang-format off
#define TESSARINE_POWER_UP_TESTS(X) \
    X(CryptoSha256Test)             \
    X(CryptoSha512Test)             \
    X(CryptoHmacSha256Test)         \
    X(CryptoHmacSha512Test)         \
    X(CryptoAesCtrTest)             \
    X(CryptoAesEcbTest)             \
    X(CryptoAesGcmTest)             \
    X(CryptoPbkdf2Test)             \
    X(CryptoRsaFipsTest)
// clang-format on

namespace {

#define TESSARINE_TABLE_ENTRY(test) {#test, test},
const PowerUpTest kPowerUpTests[] = {TESSARINE_POWER_UP_TESTS(TESSARINE_TABLE_ENTRY)};
#undef TESSARINE_TABLE_ENTRY

bool passes(uint32_t (*run)()) noexcept {
    try {
        return run() == CRYPTOIMPL_SUCCESS;
    } catch (...) {  // the tests answer rather than throw; a throw still fails
        return false;
    }
}

// The same with the test named at compile time: a direct call, which no
// pointer in the loaded image can send elsewhere.
template <uint32_t (*Run)()>
bool passesDirect() noexcept {
    try {
        return Run() == CRYPTOIMPL_SUCCESS;
    } catch (...) {
        return false;
    }
}

uint32_t failed(const char* name) noexcept {
    // A fixed buffer: reporting the failure cannot fail for memory.
    char line[128];
    std::snprintf(line, sizeof line, "RUN_POST_TEST %s failed", name);
    cryptoLogMessage(logsource::kNoFips, __LINE__, line);
    return CRYPTOIMPL_ERROR_FATAL;
}

uint32_t runShippedPowerUpTests() noexcept {
#define TESSARINE_DIRECT_RUN(test) \
    if (!passesDirect<test>()) return failed(#test);
    TESSARINE_POWER_UP_TESTS(TESSARINE_DIRECT_RUN)
#undef TESSARINE_DIRECT_RUN
    return CRYPTOIMPL_SUCCESS;
}

}  // namespace

PowerUpTestList shippedPowerUpTests() { return {kPowerUpTests, std::size(kPowerUpTests)}; }

const PowerUpTestList* g_powerUpTestsOverride = nullptr;

uint32_t runPowerUpTests(const PowerUpTestList& list) noexcept {
    for (size_t i = 0; i < list.count; ++i) {
        if (!passes(list.tests[i].run)) return failed(list.tests[i].name);
    }
    return CRYPTOIMPL_SUCCESS;
}

uint32_t runPowerUpSelfTests() {
#if !defined(TESSARINE_NO_INTEGRITY_CHECK)
    // The module's own code first: no known-answer test runs on changed code.
    if (!passesDirect<CryptoIntegrityTest>()) return failed("CryptoIntegrityTest");
#endif
    if (g_powerUpTestsOverride != nullptr) return runPowerUpTests(*g_powerUpTestsOverride);
    return runShippedPowerUpTests();
}
