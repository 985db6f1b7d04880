#include "core/export_guard.h"

uint32_t reportStdException(const char* sourceFile, const std::exception& error) {
    const char* text = error.what();
    cryptoLogMessage(sourceFile, __LINE__, (text != nullptr && *text != '\0') ? text : "Unknown exception");
    return CRYPTOIMPL_ERROR_GENERAL;
}

uint32_t reportUnknownException(const char* sourceFile, const char* unknownText) {
    cryptoLogMessage(sourceFile, __LINE__, unknownText);
    return CRYPTOIMPL_ERROR_GENERAL;
}
