#include <cstdio>
#include <cstring>

#include "core/library_state.h"
#include "tessarine.h"

namespace {

struct StatusText {
    uint32_t code;
    const char* text;
};

const StatusText kStatusTexts[] = {
    {CRYPTOIMPL_SUCCESS, "Success"},
    {CRYPTOIMPL_ERROR_GENERAL, "General error."},
    {CRYPTOIMPL_ERROR_UNKNOWN, "Unknown error."},
    {CRYPTOIMPL_ERROR_NULL_POINTER, "NULL pointer input found"},
    {CRYPTOIMPL_ERROR_INVALID_INPUT, "Invalid input value (commonly a zero length buffer)."},
    {CRYPTOIMPL_ERROR_NOT_INITIALIZED, "Tessarine was used before being initialized."},
    {CRYPTOIMPL_ERROR_ALLOCATION, "A memory allocation failed."},
    {CRYPTOIMPL_ERROR_KEY_VALIDATION, "Key validation failed."},
    {CRYPTOIMPL_ERROR_SIGNATURE, "Message signature verification failed."},
    {CRYPTOIMPL_ERROR_NOT_SUPPORTED,
     "[DEPRECATED] The attempted operation is not supported. It may have been deprecated or not applicable for a "
     "variation of the interface."},
    {CRYPTOIMPL_ERROR_RANDOM_SOURCE,
     "[DEPRECATED] Fatal error occurred and the module is completely and permanently disabled."},
    {CRYPTOIMPL_ERROR_LIMITED_ENTROPY, "System has limited entropy and cannot start up successfully."},
    {CRYPTOIMPL_ERROR_FILE, "A file failed to open, seek, or read/write."},
    {CRYPTOIMPL_ERROR_FATAL, "Fatal error occurred and the module is completely and permanently disabled."},
};

// Writes the code's text, cut to bufferLength - 1 characters and terminated.
// bufferLength must be at least 1.
void errorCodeToString(uint32_t code, char* buffer, uint32_t bufferLength) {
    for (const StatusText& entry : kStatusTexts) {
        if (entry.code == code) {
            std::snprintf(buffer, bufferLength, "%s", entry.text);
            return;
        }
    }
    std::snprintf(buffer, bufferLength, "Unknown / unrecognized error code (%d).", static_cast<int32_t>(code));
}

}  // namespace

extern "C" TESSARINE_API uint32_t cryptoImpl_getErrorCodeString(uint32_t code, char* buffer, uint32_t bufferLength) {
    if (uint32_t state = checkLibraryState()) return state;
    if (buffer == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (bufferLength == 0) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    errorCodeToString(code, buffer, bufferLength);
    return CRYPTOIMPL_SUCCESS;
}
