// The CNG and CryptoAPI calls the random source makes, recorded one by one
// through the table it calls them by: their arguments, flags and provider
// names, the pairing of every open with its close, and their order against
// the log lines, for start, draw, restart and shutdown and for each failure.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/windows/random_api.h"
#include "random/entropy_reader.h"
#include "random/hmac_drbg.h"
#include "support/scoped_override.h"
#include "tessarine.h"

namespace {

constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xC0000001L);
constexpr NTSTATUS kInvalidHandle = static_cast<NTSTATUS>(0xC0000008L);

// Which calls fail; a failing close still closes the real handle, so
// nothing leaks.
struct Failures {
    bool open = false, draw = false, close = false, acquire = false, generate = false;
};

// Every call and every log line, in order. Handles and providers are named
// by the order they were opened in (h1, h2 ...; p1 ...); one opened before
// recording began is "h?".
struct Recording {
    Failures fail;
    std::vector<std::string> events;
    std::map<uintptr_t, std::string> names;
    std::set<std::string> open;  // handles and providers not yet closed
    int handles = 0, providers = 0;

    std::string name(uintptr_t value) const {
        if (value == 0) return "null";
        auto found = names.find(value);
        return found == names.end() ? "h?" : found->second;
    }

    // Names a handle or provider the system opened ("h" or "p" and its
    // number), marks it open and records the call that opened it.
    void opened(const std::string& event, uintptr_t value, const char* prefix, int& count) {
        const std::string named = prefix + std::to_string(++count);
        names[value] = named;
        open.insert(named);
        events.push_back(event + " -> " + named);
    }
};
Recording* g_recording = nullptr;

std::string narrow(LPCWSTR text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
    return text == nullptr ? "null" : out;
}

NTSTATUS WINAPI recordOpen(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR id, LPCWSTR implementation, ULONG flags) {
    Recording& r = *g_recording;
    std::string event = "BCryptOpenAlgorithmProvider(" + narrow(id) + ", " + narrow(implementation) + ", " +
                        std::to_string(flags) + ")";
    if (r.fail.open) {
        r.events.push_back(event + " fails");
        return kUnsuccessful;
    }
    const NTSTATUS status = platform::kSystemRandomApi.openAlgorithmProvider(algorithm, id, implementation, flags);
    if (status < 0) {
        r.events.push_back(event + " failed in the system");
        return status;
    }
    r.opened(event, reinterpret_cast<uintptr_t>(*algorithm), "h", r.handles);
    return status;
}

NTSTATUS WINAPI recordGenRandom(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG length, ULONG flags) {
    Recording& r = *g_recording;
    const std::string handle = r.name(reinterpret_cast<uintptr_t>(algorithm));
    r.events.push_back("BCryptGenRandom(" + handle + (r.open.count(handle) || handle == "h?" ? "" : " (not open)") +
                       ", " + std::to_string(length) + ", " + std::to_string(flags) + ")" +
                       (r.fail.draw ? " fails" : ""));
    if (r.fail.draw) return kUnsuccessful;
    if (algorithm == nullptr) return kInvalidHandle;
    return platform::kSystemRandomApi.genRandom(algorithm, buffer, length, flags);
}

NTSTATUS WINAPI recordClose(BCRYPT_ALG_HANDLE algorithm, ULONG flags) {
    Recording& r = *g_recording;
    const std::string handle = r.name(reinterpret_cast<uintptr_t>(algorithm));
    const bool wasOpen = r.open.erase(handle) == 1 || handle == "h?";
    r.events.push_back("BCryptCloseAlgorithmProvider(" + handle + (wasOpen ? "" : " (not open)") + ", " +
                       std::to_string(flags) + ")" + (r.fail.close ? " fails" : ""));
    if (algorithm == nullptr) return kInvalidHandle;
    const NTSTATUS status = platform::kSystemRandomApi.closeAlgorithmProvider(algorithm, flags);
    return r.fail.close ? kUnsuccessful : status;
}

BOOL WINAPI recordAcquire(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR name, DWORD type, DWORD flags) {
    Recording& r = *g_recording;
    char flagText[16];
    std::snprintf(flagText, sizeof flagText, "0x%08lx", static_cast<unsigned long>(flags));
    std::string event = "CryptAcquireContextW(" + narrow(container) + ", " + narrow(name) + ", " +
                        std::to_string(type) + ", " + flagText + ")";
    if (r.fail.acquire) {
        r.events.push_back(event + " fails");
        SetLastError(NTE_BAD_KEYSET);
        return FALSE;
    }
    if (!platform::kSystemRandomApi.acquireContext(provider, container, name, type, flags)) {
        r.events.push_back(event + " failed in the system");
        return FALSE;
    }
    r.opened(event, static_cast<uintptr_t>(*provider), "p", r.providers);
    return TRUE;
}

BOOL WINAPI recordCryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
    Recording& r = *g_recording;
    const std::string named = r.name(static_cast<uintptr_t>(provider));
    r.events.push_back("CryptGenRandom(" + named + (r.open.count(named) ? "" : " (not open)") + ", " +
                       std::to_string(length) + ")" + (r.fail.generate ? " fails" : ""));
    if (r.fail.generate) return FALSE;
    return platform::kSystemRandomApi.cryptGenRandom(provider, length, buffer);
}

BOOL WINAPI recordReleaseContext(HCRYPTPROV provider, DWORD flags) {
    Recording& r = *g_recording;
    const std::string named = r.name(static_cast<uintptr_t>(provider));
    const bool wasOpen = r.open.erase(named) == 1;
    r.events.push_back("CryptReleaseContext(" + named + (wasOpen ? "" : " (not open)") + ", " + std::to_string(flags) +
                       ")");
    return platform::kSystemRandomApi.releaseContext(provider, flags);
}

const platform::WindowsRandomApi kRecordingApi{recordOpen,    recordGenRandom,      recordClose,
                                               recordAcquire, recordCryptGenRandom, recordReleaseContext};

void recordLog(int32_t, const char*, int32_t, const char*, const char* message) {
    if (g_recording != nullptr) g_recording->events.push_back(std::string("log: ") + message);
}

// Records for one scope; the library is left ready.
class RecordedCalls : public ::testing::Test {
protected:
    void SetUp() override {
        g_recording = &m_recording;
        cryptoImpl_setLogFullCallback(recordLog);
    }
    void TearDown() override {
        cryptoImpl_setLogFullCallback(nullptr);
        g_recording = nullptr;
    }
    std::vector<std::string>& events() { return m_recording.events; }
    Failures& fail() { return m_recording.fail; }
    const std::set<std::string>& stillOpen() const { return m_recording.open; }

private:
    Recording m_recording;
    ScopedOverride<const platform::WindowsRandomApi*> m_api{platform::g_windowsRandomApiOverride, &kRecordingApi};
};

const std::string kOpen = "BCryptOpenAlgorithmProvider(RNG, Microsoft Primitive Provider, 0)";

TEST(WindowsRandomCalls, RealCallsGiveRandomBytes) {
    uint8_t a[32] = {0}, b[32] = {0};
    ASSERT_EQ(cryptoImpl_rand(a), 0u);
    ASSERT_EQ(cryptoImpl_rand(b), 0u);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    uint8_t entropy[48] = {0}, zero[48] = {0};
    ASSERT_EQ(readEntropy(entropy, sizeof entropy), 0u);
    EXPECT_NE(std::memcmp(entropy, zero, sizeof entropy), 0);
}

// Start, draw, resize, restart and shutdown: every generator opens its own
// handle with the prescribed names and flags, draws only from open handles
// with flags 0, and every handle is closed once, with flags 0, by the stop.
TEST_F(RecordedCalls, LifeCycleOpensDrawsAndClosesInPairs) {
    ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    events().clear();
    ASSERT_EQ(cryptoImpl_initialize(), 0u);
    EXPECT_EQ(events(), (std::vector<std::string>{kOpen + " -> h1", kOpen + " -> h2", kOpen + " -> h3",
                                                  kOpen + " -> h4", "BCryptGenRandom(h1, 8, 0)"}));
    events().clear();
    uint8_t out[32];
    ASSERT_EQ(cryptoImpl_rand(out), 0u);
    EXPECT_EQ(events(), std::vector<std::string>{"BCryptGenRandom(h1, 32, 0)"});
    events().clear();
    ASSERT_EQ(cryptoImpl_resizeDrbgPool(6), 0u);
    ASSERT_EQ(cryptoImpl_resizeDrbgPool(4), 0u);
    EXPECT_EQ(events(),
              (std::vector<std::string>{kOpen + " -> h5", kOpen + " -> h6", "BCryptCloseAlgorithmProvider(h5, 0)",
                                        "BCryptCloseAlgorithmProvider(h6, 0)"}));
    events().clear();
    ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    EXPECT_EQ(events(),
              (std::vector<std::string>{"BCryptCloseAlgorithmProvider(h1, 0)", "BCryptCloseAlgorithmProvider(h2, 0)",
                                        "BCryptCloseAlgorithmProvider(h3, 0)", "BCryptCloseAlgorithmProvider(h4, 0)"}));
    EXPECT_TRUE(stillOpen().empty());
    events().clear();
    ASSERT_EQ(cryptoImpl_initialize(), 0u);
    EXPECT_EQ(events().size(), 5u);
    EXPECT_EQ(events()[0], kOpen + " -> h7");
}

// Each failure of a CNG call: its log line right after it, and the handle
// still closed with flags 0.
TEST_F(RecordedCalls, CngFailuresAreLoggedAfterTheirCall) {
    {
        fail().open = true;
        HmacDrbg generator;
        fail().open = false;
        uint8_t out[16];
        EXPECT_EQ(generator.rand(out, sizeof out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    }
    EXPECT_EQ(events(),
              (std::vector<std::string>{
                  kOpen + " fails", "log: BCryptOpenAlgorithmProvider ERROR: status: 0xc0000001\n",
                  "BCryptGenRandom(null (not open), 16, 0)", "log: BCryptGenRandom ERROR: status: 0xc0000008\n",
                  "BCryptCloseAlgorithmProvider(null (not open), 0)",
                  "log: BCryptCloseAlgorithmProvider ERROR: status: 0xc0000008\n"}));

    events().clear();
    {
        HmacDrbg generator;
        fail().draw = true;
        uint8_t out[16];
        EXPECT_EQ(generator.rand(out, sizeof out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
        fail().draw = false;
        fail().close = true;
    }
    fail().close = false;
    EXPECT_EQ(events(), (std::vector<std::string>{kOpen + " -> h1", "BCryptGenRandom(h1, 16, 0) fails",
                                                  "log: BCryptGenRandom ERROR: status: 0xc0000001\n",
                                                  "BCryptCloseAlgorithmProvider(h1, 0) fails",
                                                  "log: BCryptCloseAlgorithmProvider ERROR: status: 0xc0000001\n"}));
    EXPECT_TRUE(stillOpen().empty());

    // A failing draw through the export answers 50011 and keeps the library ready.
    events().clear();
    fail().draw = true;
    uint8_t out[32];
    std::memset(out, 0xAB, sizeof out);
    EXPECT_EQ(cryptoImpl_rand(out), CRYPTOIMPL_ERROR_RANDOM_SOURCE);
    fail().draw = false;
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
    for (uint8_t byte : out) EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(events(), (std::vector<std::string>{"BCryptGenRandom(h?, 32, 0) fails",
                                                  "log: BCryptGenRandom ERROR: status: 0xc0000001\n"}));
}

// The entropy read: a verify-only, silent context of the default full RSA
// provider for each read, released with flags 0; a failed read is logged
// before the release; a context that was never acquired is not released.
TEST_F(RecordedCalls, EntropyReadAcquiresReadsAndReleases) {
    const std::string acquire = "CryptAcquireContextW(null, null, 1, 0xf0000040)";
    const std::string failedRead = "log: CryptoUtils::readEntropyInternal returned error code (50001).";
    uint8_t out[48];
    struct Case {
        const char* name;
        bool acquireFails, generateFails;
        uint32_t status;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"success", false, false, 0, {acquire + " -> p1", "CryptGenRandom(p1, 48)", "CryptReleaseContext(p1, 0)"}},
        {"acquire fails",
         true,
         false,
         CRYPTOIMPL_ERROR_GENERAL,
         {acquire + " fails", "log: CryptAcquireContextW Failed.", failedRead}},
        {"generate fails",
         false,
         true,
         CRYPTOIMPL_ERROR_GENERAL,
         {acquire + " -> p2", "CryptGenRandom(p2, 48) fails", "log: CryptGenRandom Failed.",
          "CryptReleaseContext(p2, 0)", failedRead}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events().clear();
        fail().acquire = c.acquireFails;
        fail().generate = c.generateFails;
        EXPECT_EQ(readEntropy(out, sizeof out), c.status);
        EXPECT_EQ(events(), c.events);
        EXPECT_TRUE(stillOpen().empty());
    }
}

}  // namespace
