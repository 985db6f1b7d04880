// The one shape of every lock in the library: a re-entrant section in a
// heap block of its own, and a scoped guard over it.
#pragma once

#include <cstdint>

#include "platform/critical_section.h"

class CryptoMutex {
public:
    CryptoMutex();
    ~CryptoMutex();
    CryptoMutex(const CryptoMutex&) = delete;
    CryptoMutex& operator=(const CryptoMutex&) = delete;

    // 0, or 50001 when the mutex holds no section.
    uint32_t lock();
    uint32_t unlock();

    // The section, or null once destroyed.
    platform::CriticalSection* section() const { return m_section; }

    // Deletes and frees the section; later locks answer 50001.
    void destroy();

    // In a child process just after fork(): the section may be held on
    // behalf of a thread of the parent, which the child cannot unlock, so
    // it is set up afresh, free.
    void resetAfterFork();

private:
    platform::CriticalSection* m_section;
};

// Holds a mutex for the length of a block; a mutex without a section is
// neither entered nor left.
class CryptoMutexGuard {
public:
    explicit CryptoMutexGuard(CryptoMutex& mutex);
    ~CryptoMutexGuard();
    CryptoMutexGuard(const CryptoMutexGuard&) = delete;
    CryptoMutexGuard& operator=(const CryptoMutexGuard&) = delete;

private:
    CryptoMutex* m_mutex;
};
