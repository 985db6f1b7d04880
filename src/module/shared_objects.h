// Start-up stage 2 of initialisation and its counterpart for shutdown: the
// generator pool, g_rsa attached to it, and the AES-CTR counter seeded
// from it. Both run with g_apiLock held.
#pragma once

#include <cstdint>

// 0, or 50100 after logging the step that failed.
uint32_t startSharedObjects();
void stopSharedObjects();
// Seeds g_aesCtrIvCounter with 8 bytes from the pool; 0 or the pool's code.
uint32_t seedAesCtrIvCounter();
