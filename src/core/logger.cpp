#include "core/logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Plain globals by design (no lock); relaxed atomics keep the unlocked
// reads and writes well defined.
std::atomic<int32_t> g_logVerbosity{3};
std::atomic<cryptoImpl_LogSimpleCallback> g_logSimpleCallback{nullptr};
std::atomic<cryptoImpl_LogFullCallback> g_logFullCallback{nullptr};

constexpr const char* kComponent = "CRYPTO";

void deliver(int32_t severity, const char* sourceFile, int32_t line, const char* message,
             cryptoImpl_LogSimpleCallback simple, cryptoImpl_LogFullCallback full) {
    if (simple != nullptr) {
        std::string text;
        try {
            text.reserve(32 + std::strlen(sourceFile) + std::strlen(message));
            text += "CRYPTO [";
            text += sourceFile;
            text += ':';
            text += std::to_string(line);
            text += "] ";
            text += message;
        } catch (...) {
            text.clear();  // no memory for the line: the simple callback misses this one
        }
        if (!text.empty()) simple(severity, text.c_str());
    }
    if (full != nullptr) full(severity, kComponent, line, sourceFile, message);
}

}  // namespace

void cryptoLogFormat(int32_t severity, const char* sourceFile, int32_t line, const char* format, ...) {
    if (severity < g_logVerbosity.load(std::memory_order_relaxed)) return;
    cryptoImpl_LogSimpleCallback simple = g_logSimpleCallback.load(std::memory_order_relaxed);
    cryptoImpl_LogFullCallback full = g_logFullCallback.load(std::memory_order_relaxed);
    if (simple == nullptr && full == nullptr) return;

    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    deliver(severity, sourceFile, line, message, simple, full);
}

void cryptoLogMessage(const char* sourceFile, int32_t line, const char* message) {
    if (g_logVerbosity.load(std::memory_order_relaxed) > kLogError) return;
    cryptoImpl_LogSimpleCallback simple = g_logSimpleCallback.load(std::memory_order_relaxed);
    cryptoImpl_LogFullCallback full = g_logFullCallback.load(std::memory_order_relaxed);
    deliver(kLogError, sourceFile, line, message, simple, full);
}

extern "C" {

TESSARINE_API void cryptoImpl_setLogSimpleCallback(cryptoImpl_LogSimpleCallback callback) {
    g_logSimpleCallback.store(callback, std::memory_order_relaxed);
}

TESSARINE_API void cryptoImpl_setLogFullCallback(cryptoImpl_LogFullCallback callback) {
    g_logFullCallback.store(callback, std::memory_order_relaxed);
}

TESSARINE_API void cryptoImpl_setLogVerbosity(int32_t verbosity) {
    g_logVerbosity.store(verbosity, std::memory_order_relaxed);
}

TESSARINE_API const char* cryptoImpl_getLogSeverityString(uint32_t severity) {
    static const char* const kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    return severity < 6 ? kNames[severity] : "UNKNOWN";
}

}  // extern "C"
