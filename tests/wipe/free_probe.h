// An interposed free() that lets a test look at a block's bytes at the
// moment it is released, and search released blocks for a secret.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace freeprobe {

// Records the first length bytes of block when it is freed.
void watch(const void* block, size_t length);
// True once the watched block was freed; its bytes then were `bytes`.
bool watchedFreed();
std::vector<uint8_t> watchedBytes();

// While armed, every freed block is searched for needle (a window of a
// secret); count of blocks that still held it.
void armSecretSearch(const std::vector<uint8_t>& needle);
size_t disarmSecretSearch();

}  // namespace freeprobe
