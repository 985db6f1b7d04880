// Runs an export's work so that no exception crosses the C interface.
#pragma once

#include <cstdint>
#include <exception>

#include "core/logger.h"
#include "tessarine.h"

// Logs an exception's what() (or "Unknown exception" when it has no text)
// through cryptoLogMessage; answers 50001.
uint32_t reportStdException(const char* sourceFile, int32_t line, const std::exception& error);
// Logs the export's fixed text for a non-standard exception; answers 50001.
uint32_t reportUnknownException(const char* sourceFile, int32_t line, const char* unknownText);

// Runs work() and returns its status; an exception becomes 50001 with its
// log line, the fixed unknownText standing in for exceptions of no
// standard type. line is the export's own (__LINE__ at the call), so each
// export's failures can be told apart.
template <typename Work>
uint32_t guardExport(const char* sourceFile, int32_t line, const char* unknownText, Work&& work) noexcept {
    try {
        return work();
    } catch (const std::exception& error) {
        return reportStdException(sourceFile, line, error);
    } catch (...) {
        return reportUnknownException(sourceFile, line, unknownText);
    }
}
