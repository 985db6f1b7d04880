// The integrity check of the module's own code, first of the power-up run:
// what it covers, and a failing check disabling the library before any
// known-answer test runs. Changed copies of the shared library are loaded
// by tests/integrity/check_copies.py; here the check covers this test
// executable's own image, which the build stamps as it stamps the library.
#include "selftest/integrity_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/library_state.h"
#include "random/hmac_drbg_pool.h"
#include "selftest/kat_vectors.h"
#include "selftest/post_run.h"
#include "support/log_capture.h"
#include "support/scoped_override.h"
#include "tessarine.h"

namespace {

struct Chunk {
    const uint8_t* start;
    size_t length;
    bool onStack;  // a normalised copy on the reader's stack, whose buffers it reuses
};

struct Recording {
    uintptr_t callerFrame;
    std::vector<Chunk> chunks;
};

void record(void* context, const uint8_t* data, size_t length) {
    auto& recording = *static_cast<Recording*>(context);
    volatile char frame = 0;
    const auto at = reinterpret_cast<uintptr_t>(data);
    const bool onStack = at > reinterpret_cast<uintptr_t>(&frame) && at < recording.callerFrame;
    recording.chunks.push_back({data, length, onStack});
}

std::vector<Chunk> ownImage() {
    volatile char frame = 0;
    Recording recording{reinterpret_cast<uintptr_t>(&frame), {}};
    EXPECT_TRUE(platform::readOwnImage(record, &recording));
    return recording.chunks;
}

bool covered(const std::vector<Chunk>& chunks, const void* address, size_t length) {
    const auto* start = static_cast<const uint8_t*>(address);
    for (const Chunk& chunk : chunks) {
        if (start >= chunk.start && start + length <= chunk.start + chunk.length) return true;
    }
    return false;
}

// Code and constants are hashed where they lie; the stored value is not.
// (Tables the loader relocates are hashed through a copy made independent
// of the load address; the copies-of-the-library tests show a changed
// relocation failing the check.)
TEST(IntegrityCheck, CoversCodeAndConstantsButNotTheValue) {
    const std::vector<Chunk> chunks = ownImage();
    ASSERT_FALSE(chunks.empty());
    std::vector<Chunk> inPlace;
    for (const Chunk& chunk : chunks) {
        if (!chunk.onStack) inPlace.push_back(chunk);
    }
    std::sort(inPlace.begin(), inPlace.end(), [](const Chunk& a, const Chunk& b) { return a.start < b.start; });
    for (size_t i = 1; i < inPlace.size(); ++i) {
        EXPECT_LE(inPlace[i - 1].start + inPlace[i - 1].length, inPlace[i].start) << "chunks overlap";
    }
    EXPECT_TRUE(covered(chunks, reinterpret_cast<const void*>(&CryptoIntegrityTest), 16));
    EXPECT_TRUE(covered(chunks, reinterpret_cast<const void*>(&cryptoImpl_srandAuto), 16));
    EXPECT_TRUE(covered(chunks, kSha256KatDigest1, sizeof kSha256KatDigest1));
    EXPECT_FALSE(covered(chunks, const_cast<const uint8_t*>(g_integrityValueSlot), 1));
}

#if !defined(TESSARINE_NO_INTEGRITY_CHECK)
TEST(IntegrityCheck, OwnImagePasses) { EXPECT_EQ(CryptoIntegrityTest(), CRYPTOIMPL_SUCCESS); }
#endif

// A byte of the image, which may lie in a gap AddressSanitizer poisons.
__attribute__((no_sanitize_address)) uint8_t readUnchecked(const uint8_t* at) {
    return *static_cast<const volatile uint8_t*>(at);
}

// The own image, with one byte changed where g_changeAt says (or none).
size_t g_changeAt;
constexpr size_t kUnchanged = SIZE_MAX;

bool changedImage(platform::ImageSink sink, void* context) {
    struct Forward {
        platform::ImageSink sink;
        void* context;
        size_t offset;
    } forward{sink, context, 0};
    return platform::readOwnImage(
        [](void* c, const uint8_t* data, size_t length) {
            auto& f = *static_cast<Forward*>(c);
            if (g_changeAt >= f.offset && g_changeAt < f.offset + length) {
                // The sink gets the image itself around the changed byte.
                const size_t at = g_changeAt - f.offset;
                const uint8_t changed = readUnchecked(data + at) ^ 0x80;
                f.sink(f.context, data, at);
                f.sink(f.context, &changed, 1);
                f.sink(f.context, data + at + 1, length - at - 1);
            } else {
                f.sink(f.context, data, length);
            }
            f.offset += length;
        },
        &forward);
}

bool unreadableImage(platform::ImageSink, void*) { return false; }

void changedValue(uint8_t* mac) {
    kShippedIntegrityCheckInputs.expectedValue(mac);
    mac[kIntegrityMacLength - 1] ^= 0x01;
}

class IntegrityInputs : public ::testing::Test {
protected:
    void TearDown() override { useShipped(); }
    void use(const IntegrityCheckInputs& inputs) {
        m_seam.reset();
        m_inputs = inputs;
        m_seam.emplace(g_integrityCheckInputsOverride, &m_inputs);
    }
    void useShipped() { m_seam.reset(); }

private:
    IntegrityCheckInputs m_inputs{};
    std::optional<ScopedOverride<const IntegrityCheckInputs*>> m_seam;
};

#if !defined(TESSARINE_NO_INTEGRITY_CHECK)
// A changed byte anywhere in the covered bytes (first, middle, last) fails;
// the same path with nothing changed passes.
TEST_F(IntegrityInputs, AnyChangedByteFails) {
    const std::vector<Chunk> chunks = ownImage();
    size_t total = 0;
    for (const Chunk& chunk : chunks) total += chunk.length;
    use({changedImage, kShippedIntegrityCheckInputs.expectedValue});
    const struct {
        size_t at;
        uint32_t expected;
    } cases[] = {{kUnchanged, CRYPTOIMPL_SUCCESS},
                 {0, CRYPTOIMPL_ERROR_FATAL},
                 {total / 2, CRYPTOIMPL_ERROR_FATAL},
                 {total - 1, CRYPTOIMPL_ERROR_FATAL}};
    for (const auto& c : cases) {
        g_changeAt = c.at;
        EXPECT_EQ(CryptoIntegrityTest(), c.expected) << c.at;
    }
}
#endif

// Everything that can make the check fail, as initialisation meets it.
class FailingIntegrityStart : public IntegrityInputs {
protected:
    void SetUp() override {
#if defined(TESSARINE_NO_INTEGRITY_CHECK)
        GTEST_SKIP() << "this build leaves the integrity check out";
#endif
        ASSERT_EQ(cryptoImpl_shutdown(), 0u);
        s_katsRun = 0;
        for (size_t i = 0; i < shippedPowerUpTests().count; ++i) {
            m_counted.push_back({shippedPowerUpTests().tests[i].name, countedKat});
        }
        m_countedList = PowerUpTestList{m_counted.data(), m_counted.size()};
        m_katSeam.emplace(g_powerUpTestsOverride, &m_countedList);
    }
    void TearDown() override {
        IntegrityInputs::TearDown();
        m_katSeam.reset();
        // A disabled library never leaves this test.
        if (g_libraryState.load() == kStateDisabled) g_libraryState.store(kStateUninitialized);
        EXPECT_EQ(cryptoImpl_initialize(), 0u);
    }

    static uint32_t countedKat() {
        ++s_katsRun;
        return CRYPTOIMPL_SUCCESS;
    }
    static inline int s_katsRun = 0;

private:
    std::vector<PowerUpTest> m_counted;
    PowerUpTestList m_countedList{};
    std::optional<ScopedOverride<const PowerUpTestList*>> m_katSeam;
};

TEST_F(FailingIntegrityStart, DisablesBeforeAnyKnownAnswerTest) {
    const IntegrityCheckInputs cases[] = {{platform::readOwnImage, changedValue},
                                          {unreadableImage, kShippedIntegrityCheckInputs.expectedValue},
                                          {changedImage, kShippedIntegrityCheckInputs.expectedValue}};
    for (const IntegrityCheckInputs& inputs : cases) {
        SCOPED_TRACE(&inputs - cases);
        g_libraryState.store(kStateUninitialized);
        g_changeAt = 100;
        use(inputs);
        LogCapture log;
        EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);

        EXPECT_EQ(s_katsRun, 0);
        EXPECT_FALSE(g_drbgPool.isInitialized());
        EXPECT_EQ(g_libraryState.load(), kStateDisabled);
        EXPECT_EQ(cryptoImpl_isInitialized(), 0u);
        EXPECT_EQ(cryptoImpl_srandAuto(), CRYPTOIMPL_ERROR_FATAL);
        const std::vector<LogRecord> records = log.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].severity, 4);
        EXPECT_EQ(records[0].sourceFile, "TessarineNoFips");
        EXPECT_EQ(records[0].message, "RUN_POST_TEST CryptoIntegrityTest failed");

        // Disabled for good, even with the shipped inputs back.
        useShipped();
        EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_ERROR_FATAL);
        EXPECT_EQ(s_katsRun, 0);
        EXPECT_EQ(log.records().size(), 1u);
    }
}

// With the check passing, the known-answer tests run after it.
TEST_F(FailingIntegrityStart, PassingCheckGoesOnToTheKnownAnswerTests) {
    EXPECT_EQ(cryptoImpl_initialize(), CRYPTOIMPL_SUCCESS);
    EXPECT_EQ(s_katsRun, static_cast<int>(shippedPowerUpTests().count));
}

}  // namespace
