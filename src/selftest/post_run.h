// The power-up self-test run, the first start-up stage of initialisation.
#pragma once

#include <cstddef>
#include <cstdint>

struct PowerUpTest {
    const char* name;  // as the failure line names it
    uint32_t (*run)();
};

struct PowerUpTestList {
    const PowerUpTest* tests;
    size_t count;
};

// The nine known-answer tests in their fixed order, as a table for tests.
PowerUpTestList shippedPowerUpTests();

// Test seam: when set, runPowerUpSelfTests runs this list in place of the
// shipped one. Null in normal use, where the run calls each shipped test
// (and the integrity check before them) directly, not through a table.
extern const PowerUpTestList* g_powerUpTestsOverride;

// Runs the tests in order. The first that answers anything but 0 (or
// throws) is logged as "RUN_POST_TEST <name> failed" and ends the run with
// 50100; a passing run logs nothing.
uint32_t runPowerUpTests(const PowerUpTestList& list) noexcept;

// Start-up stage 1: the integrity check of the module's code (logged as
// "RUN_POST_TEST CryptoIntegrityTest failed" when it fails; builds defining
// TESSARINE_NO_INTEGRITY_CHECK leave it out), then the known-answer tests. 0
// when all pass, else 50100.
uint32_t runPowerUpSelfTests();
