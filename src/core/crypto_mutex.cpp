#include "core/crypto_mutex.h"

#include <cstring>
#include <new>

#include "core/library_state.h"
#include "tessarine.h"

CryptoMutex::CryptoMutex() : m_section(nullptr) {
    void* block = ::operator new(platform::kCriticalSectionSize);
    std::memset(block, 0, platform::kCriticalSectionSize);
    m_section = static_cast<platform::CriticalSection*>(block);
    platform::initializeCriticalSection(m_section);
}

CryptoMutex::~CryptoMutex() {
    // DeleteCriticalSection and the free would take the heap's lock.
    if (!moduleAbandoned()) destroy();
}

void CryptoMutex::destroy() {
    if (m_section == nullptr) return;
    platform::deleteCriticalSection(m_section);
    ::operator delete(m_section);
    m_section = nullptr;
}

void CryptoMutex::resetAfterFork() {
    if (m_section == nullptr) return;
    std::memset(m_section, 0, platform::kCriticalSectionSize);
    platform::initializeCriticalSection(m_section);
}

uint32_t CryptoMutex::lock() {
    if (m_section == nullptr) return CRYPTOIMPL_ERROR_GENERAL;
    platform::enterCriticalSection(m_section);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t CryptoMutex::unlock() {
    if (m_section == nullptr) return CRYPTOIMPL_ERROR_GENERAL;
    platform::leaveCriticalSection(m_section);
    return CRYPTOIMPL_SUCCESS;
}

CryptoMutexGuard::CryptoMutexGuard(CryptoMutex& mutex) : m_mutex(&mutex) {
    if (m_mutex->section() != nullptr) platform::enterCriticalSection(m_mutex->section());
}

CryptoMutexGuard::~CryptoMutexGuard() {
    if (m_mutex->section() != nullptr) platform::leaveCriticalSection(m_mutex->section());
}
