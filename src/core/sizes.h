// The fixed sizes, in bytes, that the symmetric and random operations use
// and the length exports report.
#pragma once

#include <cstdint>

constexpr uint32_t kAesKeySize = 32;  // AES-256 only
constexpr uint32_t kAesIvSize = 16;   // CTR and GCM alike
constexpr uint32_t kGcmTagSize = 16;
constexpr uint32_t kRandSize = 32;  // one cryptoImpl_rand draw, one cryptoImpl_srand seed
