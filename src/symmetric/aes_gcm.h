// AES-256-GCM with a 16-byte IV and a 16-byte tag; the output layout is the
// ciphertext followed by the tag.
#pragma once

#include <cstdint>

// Where encryption takes its IVs from: makeAesGcmIv, or a test's script.
using GcmIvSource = uint32_t (*)(uint8_t* iv);

// Draws beyond which encryption gives up finding an IV whose counter does
// not wrap in the message (each draw wraps with odds below 1 in 16).
constexpr int kGcmMaxIvDraws = 16;

// The work of cryptoImpl_encryptAesGcm once its arguments are checked:
// draws an IV and encrypts into a new block of length + 16 bytes, drawing
// again (and encrypting again) while the IV's counter blocks would wrap in
// the message; only a good result writes iv, output and outputLength. May
// throw.
uint32_t encryptAesGcmWith(GcmIvSource drawIv, const uint8_t* data, uint32_t length, const uint8_t* key,
                           const uint8_t* aad, uint32_t aadLength, uint8_t* iv, uint8_t** output,
                           uint32_t* outputLength);
