#include "core/logger.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "tessarine.h"

namespace {

TEST(Logger, SimpleAndFullCallbacksReceiveTheirShapes) {
    LogCapture log;
    cryptoLogFormat(kLogError, "f", 12, "value %d of %s", 7, "x");
    cryptoLogMessage("TessarineNoFips", 99, "abc");

    ASSERT_EQ(log.simpleLines().size(), 2u);
    EXPECT_EQ(log.simpleLines()[0], "CRYPTO [f:12] value 7 of x");
    EXPECT_EQ(log.simpleLines()[1], "CRYPTO [TessarineNoFips:99] abc");

    auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].severity, 4);
    EXPECT_EQ(records[0].component, "CRYPTO");
    EXPECT_EQ(records[0].line, 12);
    EXPECT_EQ(records[0].sourceFile, "f");
    EXPECT_EQ(records[0].message, "value 7 of x");
    EXPECT_EQ(records[1].severity, 4);
    EXPECT_EQ(records[1].message, "abc");
}

TEST(Logger, ThresholdDecidesWhatPasses) {
    const struct {
        int32_t threshold;
        bool formatError, formatFatal, message;
    } cases[] = {
        {3, true, true, true},    {4, true, true, true},  {5, false, true, false},
        {6, false, false, false}, {-1, true, true, true}, {0, true, true, true},
    };
    for (const auto& c : cases) {
        LogCapture log;
        cryptoImpl_setLogVerbosity(c.threshold);
        cryptoLogFormat(kLogError, "f", 1, "error");
        cryptoLogFormat(kLogFatal, "f", 2, "fatal");
        cryptoLogMessage("f", 3, "message");
        std::vector<std::string> expected;
        if (c.formatError) expected.push_back("CRYPTO [f:1] error");
        if (c.formatFatal) expected.push_back("CRYPTO [f:2] fatal");
        if (c.message) expected.push_back("CRYPTO [f:3] message");
        EXPECT_EQ(log.simpleLines(), expected) << "threshold " << c.threshold;
    }
    // 4294967295 through a 32-bit signed argument is -1: everything passes.
    LogCapture log;
    cryptoImpl_setLogVerbosity(static_cast<int32_t>(4294967295u));
    cryptoLogFormat(0, "f", 1, "trace");
    EXPECT_EQ(log.simpleLines().size(), 1u);
}

TEST(Logger, FormattedMessagesAreCutFixedTextsAreNot) {
    LogCapture log;
    const std::string long600(600, 'a');
    cryptoLogFormat(kLogError, "f", 1, "%s", long600.c_str());
    cryptoLogMessage("f", 2, long600.c_str());
    auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, std::string(511, 'a'));
    EXPECT_EQ(records[1].message, long600);
    EXPECT_EQ(log.simpleLines()[0], "CRYPTO [f:1] " + std::string(511, 'a'));
    EXPECT_EQ(log.simpleLines()[1], "CRYPTO [f:2] " + long600);
}

TEST(Logger, FixedTextIsNeverAFormat) {
    LogCapture log;
    cryptoLogMessage("f", 5, "100% %s %n");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "100% %s %n");
}

TEST(Logger, EachCallbackAlone) {
    {
        LogCapture fullOnly(false, true);
        cryptoLogFormat(kLogError, "f", 1, "x");
        EXPECT_TRUE(fullOnly.simpleLines().empty());
        EXPECT_EQ(fullOnly.records().size(), 1u);
    }
    {
        LogCapture simpleOnly(true, false);
        cryptoLogMessage("f", 1, "x");
        EXPECT_EQ(simpleOnly.simpleLines().size(), 1u);
        EXPECT_TRUE(simpleOnly.records().empty());
        // Removing the simple callback stops it at once.
        cryptoImpl_setLogSimpleCallback(nullptr);
        cryptoLogMessage("f", 2, "y");
        EXPECT_EQ(simpleOnly.simpleLines().size(), 1u);
    }
}

TEST(Logger, SeverityNames) {
    const char* names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_STREQ(cryptoImpl_getLogSeverityString(i), names[i]);
    EXPECT_STREQ(cryptoImpl_getLogSeverityString(6), "UNKNOWN");
    EXPECT_STREQ(cryptoImpl_getLogSeverityString(4294967295u), "UNKNOWN");
}

}  // namespace
