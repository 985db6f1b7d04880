#include "free_probe.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr size_t kMaxSnapshot = 4096;
constexpr size_t kMaxNeedle = 64;

std::atomic<const void*> g_watched{nullptr};
size_t g_watchedLength = 0;
uint8_t g_snapshot[kMaxSnapshot];
std::atomic<bool> g_watchedFreed{false};

std::atomic<bool> g_searching{false};
uint8_t g_needle[kMaxNeedle];
size_t g_needleLength = 0;
std::atomic<size_t> g_found{0};

}  // namespace

namespace freeprobe {

void inspectFreedBlock(const void* block, size_t usableSize) {
    if (block == nullptr) return;
    if (block == g_watched.load()) {
        std::memcpy(g_snapshot, block, g_watchedLength);
        g_watched.store(nullptr);
        g_watchedFreed.store(true);
    }
    if (g_searching.load()) {
        const auto* bytes = static_cast<const uint8_t*>(block);
        if (std::search(bytes, bytes + usableSize, g_needle, g_needle + g_needleLength) != bytes + usableSize) {
            g_found.fetch_add(1);
        }
    }
}

void watch(const void* block, size_t length) {
    g_watchedLength = length < kMaxSnapshot ? length : kMaxSnapshot;
    g_watchedFreed.store(false);
    g_watched.store(block);
}

bool watchedFreed() { return g_watchedFreed.load(); }

std::vector<uint8_t> watchedBytes() { return std::vector<uint8_t>(g_snapshot, g_snapshot + g_watchedLength); }

void armSecretSearch(const std::vector<uint8_t>& needle) {
    g_needleLength = needle.size() < kMaxNeedle ? needle.size() : kMaxNeedle;
    std::memcpy(g_needle, needle.data(), g_needleLength);
    g_found.store(0);
    g_searching.store(true);
}

size_t disarmSecretSearch() {
    g_searching.store(false);
    return g_found.load();
}

}  // namespace freeprobe
