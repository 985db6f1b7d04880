#include "random/crypto_utils.h"

#include <cryptopp/misc.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/thread.h"
#include "tessarine.h"

namespace CryptoUtils {

uint8_t* zeroMemory(uint8_t* buffer, size_t length) {
    if (length != 0) std::memset(buffer, 0, length);
    return buffer;
}

void wipeMemory(uint8_t* buffer, uint32_t length) {
    if (length != 0) CryptoPP::SecureWipeBuffer(buffer, length);
}

uint32_t atomicIncrement32(std::atomic<uint32_t>* value) { return value->fetch_add(1) + 1; }

uint32_t compareAndSwapFlag(std::atomic<uint32_t>* flag) {
    uint32_t expected = 0;
    flag->compare_exchange_strong(expected, 1);
    return expected;
}

bool tryAcquireFlag(std::atomic<uint32_t>* flag) { return compareAndSwapFlag(flag) == 0; }

uint64_t compareAndSwap64(std::atomic<uint64_t>* value, uint64_t newValue, uint64_t expected) {
    value->compare_exchange_strong(expected, newValue);
    return expected;
}

bool tryCompareAndSwap64(std::atomic<uint64_t>* value, uint64_t newValue, uint64_t expected) {
    return value->compare_exchange_strong(expected, newValue);
}

uint32_t getTimeStamp(uint32_t* seconds, uint16_t* milliseconds) {
    *seconds = static_cast<uint32_t>(platform::calendarTimeSeconds());
    *milliseconds = platform::calendarTimeMilliseconds();
    return CRYPTOIMPL_SUCCESS;
}

uint32_t getProcessId(uint32_t* id) {
    *id = platform::currentProcessId();
    return CRYPTOIMPL_SUCCESS;
}

uint32_t getThreadId(uint32_t* id) {
    *id = platform::currentThreadId();
    return CRYPTOIMPL_SUCCESS;
}

void yieldThread() { platform::yieldThread(); }

void sleepMilliseconds(uint32_t milliseconds) { platform::sleepMilliseconds(milliseconds); }

}  // namespace CryptoUtils
