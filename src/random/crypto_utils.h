// Small utilities of CryptoUtils: zeroing and wiping, atomic counters and
// flags, time, identifiers, yielding and sleeping. They take no lock and
// log nothing. The atomic operations are full-barrier read-modify-writes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace CryptoUtils {

// Sets length bytes to 0; returns buffer.
uint8_t* zeroMemory(uint8_t* buffer, size_t length);
// Sets length bytes to 0 in a way the compiler keeps; nothing for length 0.
void wipeMemory(uint8_t* buffer, uint32_t length);

// Atomic pre-increment; the new value.
uint32_t atomicIncrement32(std::atomic<uint32_t>* value);
// Compare-and-swap of a flag from 0 to 1; the previous value.
uint32_t compareAndSwapFlag(std::atomic<uint32_t>* flag);
// Compare-and-swap of a flag from 0 to 1; true when it swapped.
bool tryAcquireFlag(std::atomic<uint32_t>* flag);
// Stores newValue when *value equals expected; the previous value.
uint64_t compareAndSwap64(std::atomic<uint64_t>* value, uint64_t newValue, uint64_t expected);
// Stores newValue when *value equals expected; true when it swapped.
bool tryCompareAndSwap64(std::atomic<uint64_t>* value, uint64_t newValue, uint64_t expected);

// The low 32 bits of the calendar time in seconds since 1970-01-01 UTC,
// and the millisecond field of the time (two separate clock reads); 0.
uint32_t getTimeStamp(uint32_t* seconds, uint16_t* milliseconds);
uint32_t getProcessId(uint32_t* id);
uint32_t getThreadId(uint32_t* id);
void yieldThread();
void sleepMilliseconds(uint32_t milliseconds);

}  // namespace CryptoUtils
