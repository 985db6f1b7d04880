// A hook on free() that lets a test look at a block's bytes at the moment
// it is released, and search released blocks for a secret. Each platform
// has its own way into free() (free_hook_*.cpp), which hands every block to
// inspectFreedBlock before releasing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace freeprobe {

// Called by the hook with each block about to be released and the number
// of bytes the heap holds for it.
void inspectFreedBlock(const void* block, size_t usableSize);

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
