// The module entry and the two start-up stages of initialisation.
#pragma once

#include <cstdint>

#include "core/crypto_mutex.h"

extern CryptoMutex g_apiLock;

constexpr uint32_t kDllProcessDetach = 0;
constexpr uint32_t kDllProcessAttach = 1;
constexpr uint32_t kDllThreadAttach = 2;
constexpr uint32_t kDllThreadDetach = 3;

// Attach initialises, detach shuts down; always answers 1 (TRUE).
int DllMain(void* module, uint32_t reason, void* reserved);

// Start-up stage 1: the power-up known-answer tests. 0 when all pass.
uint32_t runPowerUpSelfTests();
// Start-up stage 2 and its counterpart for shutdown.
uint32_t startSharedObjects();
void stopSharedObjects();
