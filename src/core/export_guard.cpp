#include "core/export_guard.h"

uint32_t reportStdException(const char* sourceFile, int32_t line, const std::exception& error) {
    const char* text = error.what();
    cryptoLogMessage(sourceFile, line, (text != nullptr && *text != '\0') ? text : "Unknown exception");
    return CRYPTOIMPL_ERROR_GENERAL;
}

uint32_t reportUnknownException(const char* sourceFile, int32_t line, const char* unknownText) {
    cryptoLogMessage(sourceFile, line, unknownText);
    return CRYPTOIMPL_ERROR_GENERAL;
}
