// The power-up run inside cryptoImpl_initialize: nine tests in a fixed
// order, one log line for the first failure, and a disabled library.
#include "selftest/post_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "random/hmac_drbg_pool.h"
#include "rsa/crypto_rsa.h"
#include "selftest/self_tests.h"
#include "support/log_capture.h"
#include "support/scoped_override.h"
#include "tessarine.h"

namespace {

std::vector<size_t> g_ran;  // indices of the tests that ran, in order

// Test I of the shipped list, recorded; FailAt makes that one answer 50100.
template <size_t I, size_t FailAt>
uint32_t recorded() {
    g_ran.push_back(I);
    if (I == FailAt) return CRYPTOIMPL_ERROR_FATAL;
    return shippedPowerUpTests().tests[I].run();
}

template <size_t FailAt, size_t... I>
std::vector<PowerUpTest> recordedList(std::index_sequence<I...>) {
    return {PowerUpTest{shippedPowerUpTests().tests[I].name, &recorded<I, FailAt>}...};
}

constexpr size_t kNoFailure = 99;

// Runs each case from state 0 with its own list in place of the shipped
// one, and brings the library back to ready whatever the case left.
class PowerUpRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(cryptoImpl_shutdown(), 0u);
        g_ran.clear();
    }
    void TearDown() override {
        m_seam.reset();
        g_libraryState.store(kStateUninitialized);  // a disabled library never leaves this test
        EXPECT_EQ(cryptoImpl_initialize(), 0u);
    }
    void use(const std::vector<PowerUpTest>& list) {
        m_seam.reset();
        m_list = list;
        m_override = PowerUpTestList{m_list.data(), m_list.size()};
        m_seam.emplace(g_powerUpTestsOverride, &m_override);
    }

private:
    std::vector<PowerUpTest> m_list;
    PowerUpTestList m_override{};
    std::optional<ScopedOverride<const PowerUpTestList*>> m_seam;
};

TEST_F(PowerUpRun, ShippedOrder) {
    const PowerUpTestList list = shippedPowerUpTests();
    const struct {
        const char* name;
        uint32_t (*run)();
    } expected[] = {
        {"CryptoSha256Test", CryptoSha256Test},         {"CryptoSha512Test", CryptoSha512Test},
        {"CryptoHmacSha256Test", CryptoHmacSha256Test}, {"CryptoHmacSha512Test", CryptoHmacSha512Test},
        {"CryptoAesCtrTest", CryptoAesCtrTest},         {"CryptoAesEcbTest", CryptoAesEcbTest},
        {"CryptoAesGcmTest", CryptoAesGcmTest},         {"CryptoPbkdf2Test", CryptoPbkdf2Test},
        {"CryptoRsaFipsTest", CryptoRsaFipsTest},
    };
    ASSERT_EQ(list.count, std::size(expected));
    for (size_t i = 0; i < list.count; ++i) {
        EXPECT_STREQ(list.tests[i].name, expected[i].name);
        EXPECT_EQ(list.tests[i].run, expected[i].run) << expected[i].name;
    }
    EXPECT_EQ(g_powerUpTestsOverride, nullptr);
}

TEST_F(PowerUpRun, ThirdTestFailing) {
    use(recordedList<2>(std::make_index_sequence<9>()));
    LogCapture log;
    EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);

    EXPECT_EQ(g_ran, (std::vector<size_t>{0, 1, 2}));  // the six later tests never ran
    EXPECT_FALSE(g_drbgPool.isInitialized());          // nor did the start of the shared objects
    EXPECT_FALSE(g_rsa.isInitialized());
    EXPECT_EQ(g_libraryState.load(), kStateDisabled);
    EXPECT_EQ(cryptoImpl_isInitialized(), 0u);
    const std::vector<LogRecord> records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, 4);
    EXPECT_EQ(records[0].sourceFile, "TessarineNoFips");
    EXPECT_EQ(records[0].message, "RUN_POST_TEST CryptoHmacSha256Test failed");
    ASSERT_EQ(log.simpleLines().size(), 1u);
    EXPECT_EQ(log.simpleLines()[0], "CRYPTO [TessarineNoFips:" + std::to_string(records[0].line) +
                                        "] RUN_POST_TEST CryptoHmacSha256Test failed");

    // Disabled for good: a further start runs nothing and logs nothing.
    g_ran.clear();
    EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(log.records().size(), 1u);
}

TEST_F(PowerUpRun, EveryStartFromStateZeroRunsAllNine) {
    use(recordedList<kNoFailure>(std::make_index_sequence<9>()));
    LogCapture log;
    const std::vector<size_t> nine = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int start = 0; start < 3; ++start) {
        g_ran.clear();
        ASSERT_EQ(cryptoImpl_initialize(), 0u);
        EXPECT_EQ(g_ran, nine) << "start " << start;
        EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
        // From state 1 a start runs nothing.
        EXPECT_EQ(cryptoImpl_initialize(), 0u);
        EXPECT_EQ(g_ran, nine);
        ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    }
    EXPECT_EQ(log.count(), 0u);
}

uint32_t throwingTest() { throw std::runtime_error("escaped"); }
uint32_t passingTest() { return 0; }
uint32_t oddStatusTest() { return CRYPTOIMPL_ERROR_GENERAL; }

// Any answer but 0 fails, and an escaping exception fails rather than
// leaving initialisation.
TEST_F(PowerUpRun, ThrowingOrOddAnswersFail) {
    for (auto failing : {throwingTest, oddStatusTest}) {
        const std::vector<PowerUpTest> list = {{"First", passingTest}, {"Second", failing}, {"Third", passingTest}};
        LogCapture log;
        EXPECT_EQ(runPowerUpTests(PowerUpTestList{list.data(), list.size()}), CRYPTOIMPL_ERROR_FATAL);
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].message, "RUN_POST_TEST Second failed");
    }
}

}  // namespace
