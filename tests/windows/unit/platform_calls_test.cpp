// The CNG and CryptoAPI calls themselves failing, through the table the
// Windows random source calls them by: the statuses and log lines that
// reach the host.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows/random_api.h"
#include "random/entropy_reader.h"
#include "random/hmac_drbg.h"
#include "support/log_capture.h"
#include "tessarine.h"

namespace {

class ScopedRandomApi {
public:
    ScopedRandomApi() : m_saved(platform::windowsRandomApi()) {}
    ~ScopedRandomApi() { platform::windowsRandomApi() = m_saved; }
    platform::WindowsRandomApi& api() { return platform::windowsRandomApi(); }

private:
    platform::WindowsRandomApi m_saved;
};

constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xC0000001L);

NTSTATUS WINAPI failingGenRandom(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG) { return kUnsuccessful; }
NTSTATUS WINAPI failingOpen(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG) { return kUnsuccessful; }
BOOL WINAPI failingAcquire(HCRYPTPROV*, LPCWSTR, LPCWSTR, DWORD, DWORD) {
    SetLastError(NTE_BAD_KEYSET);
    return FALSE;
}

TEST(WindowsRandomCalls, RealCallsGiveRandomBytes) {
    uint8_t a[32] = {0}, b[32] = {0};
    ASSERT_EQ(cryptoImpl_rand(a), 0u);
    ASSERT_EQ(cryptoImpl_rand(b), 0u);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    uint8_t entropy[48] = {0}, zero[48] = {0};
    ASSERT_EQ(readEntropy(entropy, sizeof entropy), 0u);
    EXPECT_NE(std::memcmp(entropy, zero, sizeof entropy), 0);
}

TEST(WindowsRandomCalls, FailingGenRandomAnswers50011AndLogsItsStatus) {
    ScopedRandomApi api;
    api.api().genRandom = failingGenRandom;
    LogCapture log;
    uint8_t out[32];
    std::memset(out, 0xAB, sizeof out);
    EXPECT_EQ(cryptoImpl_rand(out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);  // 50011 does not disable the library
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "BCryptGenRandom ERROR: status: 0xc0000001\n");
    EXPECT_EQ(records[0].sourceFile, "TessarineWinDrbg");
    EXPECT_EQ(records[0].severity, 4);
    for (uint8_t byte : out) EXPECT_EQ(byte, 0xAB);
}

// A generator whose provider did not open keeps the null handle, which the
// real BCryptGenRandom refuses.
TEST(WindowsRandomCalls, FailedOpenLeavesANullHandleThatCannotDraw) {
    ScopedRandomApi api;
    api.api().openAlgorithmProvider = failingOpen;
    LogCapture log;
    HmacDrbg generator;
    uint8_t out[16];
    EXPECT_EQ(generator.rand(out, sizeof out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "BCryptOpenAlgorithmProvider ERROR: status: 0xc0000001\n");
    EXPECT_EQ(records[1].message, "BCryptGenRandom ERROR: status: 0xc0000008\n");
}

TEST(WindowsRandomCalls, FailingAcquireContextFailsTheEntropyRead) {
    ScopedRandomApi api;
    api.api().acquireContext = failingAcquire;
    LogCapture log;
    uint8_t out[32];
    EXPECT_EQ(readEntropy(out, sizeof out), CRYPTOIMPL_ERROR_GENERAL);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "CryptAcquireContextW Failed.");
    EXPECT_EQ(records[0].sourceFile, "TessarineUtils");
    EXPECT_EQ(records[1].message, "CryptoUtils::readEntropyInternal returned error code (50001).");
}

}  // namespace
