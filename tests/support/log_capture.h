// Records what the library logs, through both callbacks, for the lifetime
// of the object.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct LogRecord {
    int32_t severity;
    std::string component;
    int32_t line;
    std::string sourceFile;
    std::string message;
};

class LogCapture {
public:
    // Installs the simple callback, the full one, or both.
    explicit LogCapture(bool simple = true, bool full = true);
    ~LogCapture();

    std::vector<std::string> simpleLines() const;
    std::vector<LogRecord> records() const;
    size_t count() const;
    void clear();

private:
    static void onSimple(int32_t severity, const char* line);
    static void onFull(int32_t severity, const char* component, int32_t line, const char* file, const char* message);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_simple;
    std::vector<LogRecord> m_full;
};
