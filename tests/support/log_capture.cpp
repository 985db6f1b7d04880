#include "support/log_capture.h"

#include "tessarine.h"

namespace {
LogCapture* g_active = nullptr;
}

LogCapture::LogCapture(bool simple, bool full) {
    g_active = this;
    cryptoImpl_setLogVerbosity(3);
    cryptoImpl_setLogSimpleCallback(simple ? &LogCapture::onSimple : nullptr);
    cryptoImpl_setLogFullCallback(full ? &LogCapture::onFull : nullptr);
}

LogCapture::~LogCapture() {
    cryptoImpl_setLogSimpleCallback(nullptr);
    cryptoImpl_setLogFullCallback(nullptr);
    cryptoImpl_setLogVerbosity(3);
    g_active = nullptr;
}

void LogCapture::onSimple(int32_t severity, const char* line) {
    (void)severity;
    std::lock_guard<std::mutex> lock(g_active->m_mutex);
    g_active->m_simple.emplace_back(line);
}

void LogCapture::onFull(int32_t severity, const char* component, int32_t line, const char* file, const char* message) {
    std::lock_guard<std::mutex> lock(g_active->m_mutex);
    g_active->m_full.push_back(LogRecord{severity, component, line, file, message});
}

std::vector<std::string> LogCapture::simpleLines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_simple;
}

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_full;
}

size_t LogCapture::count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_full.size() > m_simple.size() ? m_full.size() : m_simple.size();
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_simple.clear();
    m_full.clear();
}
