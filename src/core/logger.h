// The library's logger: every message goes to the host's callbacks.
#pragma once

#include <cstdint>

#include "tessarine.h"

// Names under which each source file logs.
namespace logsource {
constexpr const char* kNoFips = "TessarineNoFips";
constexpr const char* kUtils = "TessarineUtils";
constexpr const char* kWinDrbg = "TessarineWinDrbg";
constexpr const char* kRsa = "TessarineRsa";
}  // namespace logsource

constexpr int32_t kLogError = 4;
constexpr int32_t kLogFatal = 5;

// printf-style message at a severity, cut to 511 characters.
void cryptoLogFormat(int32_t severity, const char* sourceFile, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A fixed text at ERROR, passed whole and never read as a format.
void cryptoLogMessage(const char* sourceFile, int32_t line, const char* message);
