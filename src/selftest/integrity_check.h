// The integrity check of the module's own code, run before the known-answer
// tests: an HMAC-SHA-256 under a fixed key over the machine code and
// read-only data as mapped, against the value the build step wrote into
// the file (tools/integrity_mac.py).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/module_image.h"

constexpr size_t kIntegrityMacLength = 32;
constexpr size_t kIntegrityTagLength = 16;

// The slot the build step finds by its tag and writes the MAC into, just
// after the tag. Writable data, which the MAC does not cover.
extern volatile uint8_t g_integrityValueSlot[kIntegrityTagLength + kIntegrityMacLength];

// Where the check takes the bytes and the expected value from.
struct IntegrityCheckInputs {
    bool (*readImage)(platform::ImageSink sink, void* context);
    void (*expectedValue)(uint8_t* mac);  // writes kIntegrityMacLength bytes
};

// platform::readOwnImage and the slot, in read-only memory, for tests: the
// shipped check calls both directly, not through this table.
extern const IntegrityCheckInputs kShippedIntegrityCheckInputs;

// Test seam: when set, the check takes its inputs from here instead, to
// reach the failure path. Null in normal use, where the check calls
// platform::readOwnImage and the slot's reader directly.
extern const IntegrityCheckInputs* g_integrityCheckInputsOverride;

// 0 when the MAC over the image matches the expected value (compared in
// constant time), else 50100; logs nothing and never throws.
uint32_t CryptoIntegrityTest();
