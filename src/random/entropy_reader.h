// The entropy reader: raw bytes from the platform's one-shot random read,
// independent of the generator pool, under a continuous test. A sample
// whose first 32 bytes repeat the last accepted sample is read again, up
// to five reads in all.
#pragma once

#include <cstdint>

#include "core/crypto_mutex.h"

// Guards the stored sample below.
extern CryptoMutex g_entropyLock;

namespace CryptoUtils {

// One platform read, no lock and no test: 0, 50001 when the platform read
// fails, 50003 for a null buffer.
uint32_t readEntropyInternal(uint8_t* buffer, uint32_t length);

}  // namespace CryptoUtils

// Reads under g_entropyLock with the continuous test: 0, or 50001 when the
// platform fails or five reads in a row repeat the stored sample.
uint32_t readEntropy(uint8_t* buffer, uint32_t length);

// Callers hold g_entropyLock. True when nothing is stored, the buffer is
// shorter than 32 bytes, or its first 32 bytes differ from the stored ones.
bool isFreshEntropySample(const uint8_t* buffer, uint32_t length);
// Forgets the stored sample; always 0.
uint32_t clearEntropySample();
