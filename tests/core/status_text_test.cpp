#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/library_state_guard.h"
#include "tessarine.h"

namespace {

std::string textOf(uint32_t code, uint32_t bufferLength = 256) {
    std::string buffer(bufferLength, '\x7f');
    EXPECT_EQ(cryptoImpl_getErrorCodeString(code, &buffer[0], bufferLength), 0u);
    return std::string(buffer.c_str());
}

TEST(StatusText, EveryCodeHasItsText) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, "Success"},
        {50001, "General error."},
        {50002, "Unknown error."},
        {50003, "NULL pointer input found"},
        {50004, "Invalid input value (commonly a zero length buffer)."},
        {50005, "Tessarine was used before being initialized."},
        {50006, "A memory allocation failed."},
        {50007, "Key validation failed."},
        {50008, "Message signature verification failed."},
        {50010,
         "[DEPRECATED] The attempted operation is not supported. It may have been deprecated or not applicable for "
         "a variation of the interface."},
        {50011, "[DEPRECATED] Fatal error occurred and the module is completely and permanently disabled."},
        {50012, "System has limited entropy and cannot start up successfully."},
        {50013, "A file failed to open, seek, or read/write."},
        {50100, "Fatal error occurred and the module is completely and permanently disabled."},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(c.code), c.text) << c.code;
    // The longest text fits a 135-byte buffer whole.
    EXPECT_EQ(std::strlen(cases[9].text), 134u);
    EXPECT_EQ(textOf(50010, 135), cases[9].text);
}

TEST(StatusText, UnknownCodesPrintSigned) {
    EXPECT_EQ(textOf(50009, 64), "Unknown / unrecognized error code (50009).");
    EXPECT_EQ(textOf(4294967295u), "Unknown / unrecognized error code (-1).");
    EXPECT_EQ(textOf(1), "Unknown / unrecognized error code (1).");
    EXPECT_EQ(textOf(2147483648u), "Unknown / unrecognized error code (-2147483648).");
    EXPECT_EQ(textOf(50009, 10), "Unknown /");
}

TEST(StatusText, TruncatesWithoutWritingPastTheBuffer) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(cryptoImpl_getErrorCodeString(0, buffer, 4), 0u);
    EXPECT_STREQ(buffer, "Suc");
    EXPECT_EQ(buffer[4], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(cryptoImpl_getErrorCodeString(50003, buffer, 1), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
}

TEST(StatusText, ArgumentChecks) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(cryptoImpl_getErrorCodeString(0, buffer, 0), CRYPTOIMPL_ERROR_INVALID_INPUT);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(cryptoImpl_getErrorCodeString(0, nullptr, 0), CRYPTOIMPL_ERROR_NULL_POINTER);
    EXPECT_EQ(cryptoImpl_getErrorCodeString(0, nullptr, 10), CRYPTOIMPL_ERROR_NULL_POINTER);
    {
        ScopedLibraryState state(kStateUninitialized);
        EXPECT_EQ(cryptoImpl_getErrorCodeString(0, buffer, 4), CRYPTOIMPL_ERROR_NOT_INITIALIZED);
    }
    {
        ScopedLibraryState state(kStateDisabled);
        EXPECT_EQ(cryptoImpl_getErrorCodeString(0, buffer, 4), CRYPTOIMPL_ERROR_FATAL);
    }
    EXPECT_EQ(buffer[0], 'a');
}

}  // namespace
