// Initialisation vectors for the AES exports, drawn from g_drbgPool.
#pragma once

#include <atomic>
#include <cstdint>

// Seeded from the pool at initialisation; advanced once per CTR vector.
extern std::atomic<uint64_t> g_aesCtrIvCounter;

// 16 bytes: time (4, LSB first), 4 pool bytes, the advanced counter (8,
// LSB first). 0, 50003 for a null iv, or the pool's status (50100
// disables the library); on failure neither iv nor the counter changes.
uint32_t makeAesCtrIv(uint8_t* iv);

// 16 random bytes from the pool; 0 or the pool's status (50100 disables
// the library). iv must not be null.
uint32_t makeAesGcmIv(uint8_t* iv);

// Atomic pre-increment of g_aesCtrIvCounter; the new value.
uint64_t nextAesCtrIvCounter();
