// The generator pool: up to 50 platform generators that any number of
// threads draw from without a lock. A drawing thread claims a free slot
// with one compare-and-swap of its busy flag and frees it with one store;
// starting, resizing, reseeding and releasing are serialised by the pool's
// own lock, whose holders claim a slot before they empty it, so no
// generator is ever destroyed while a thread draws from it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/crypto_mutex.h"
#include "random/hmac_drbg.h"

// Each slot has a cache line of its own: threads drawing from neighbouring
// slots would otherwise keep taking the line from each other.
struct alignas(64) HmacDrbgSlot {
    // Null when the slot is empty; written only by holders of the lock.
    std::atomic<HmacDrbg*> generator{nullptr};
    // 0 free, 1 claimed: set by a compare-and-swap from 0, cleared by the
    // holder.
    std::atomic<uint32_t> busy{0};
    // The slot's own position, set once.
    uint16_t index = 0;
};

class HmacDrbgPool {
public:
    static constexpr uint16_t kMaxGenerators = 50;
    static constexpr uint16_t kInitialGenerators = 4;

    HmacDrbgPool();
    virtual ~HmacDrbgPool();
    HmacDrbgPool(const HmacDrbgPool&) = delete;
    HmacDrbgPool& operator=(const HmacDrbgPool&) = delete;

    // Brings a stopped pool to 4 generators; 0 or resizePoolInternal's code.
    uint32_t initialize();
    // 0, 50004 (size outside 1..50), 50005 (not started), 50006 (out of
    // memory while creating generators) or 50100 (a generator failed to
    // start: the pool is released).
    uint32_t resizePool(uint16_t size);
    // Offers the seed to every active generator; 0, 50005 or the first
    // generator's failure.
    uint32_t srand(const uint8_t* seed, uint32_t length);
    // Lock-free draw; 0, 50005 or the generator's code (50011).
    uint32_t rand(uint8_t* output, uint32_t length);
    // Releases every generator; always 0.
    uint32_t shutdown();

    bool isInitialized() const { return m_initialized.load(std::memory_order_relaxed); }
    uint16_t activeCount() const { return m_activeCount.load(std::memory_order_relaxed); }
    uint16_t nextIndex() const { return m_nextIndex.load(std::memory_order_relaxed); }
    // The generator in a slot, or null; for inspection while no resize runs.
    HmacDrbg* generatorAt(uint16_t index) const { return m_slots[index].generator.load(std::memory_order_acquire); }
    CryptoMutex& lock() { return m_lock; }

    // Drops every slot claim, for when the threads that held them no longer
    // exist: in the child of fork().
    void forgetClaims();

    // Test seam: when set, every generator the pool creates comes from
    // this factory instead of a plain new HmacDrbg, so that generators fail
    // to start or allocations fail. Null in normal use.
    using GeneratorFactory = HmacDrbg* (*)();
    static GeneratorFactory s_generatorFactoryOverride;

private:
    uint32_t resizePoolInternal(uint16_t size);
    HmacDrbgSlot* acquireGenerator();
    void releaseGenerator(HmacDrbgSlot* slot);
    uint32_t releaseAll();
    uint32_t releaseSlot(HmacDrbgSlot* slot);
    uint32_t createGenerator(HmacDrbgSlot* slot);
    void spinClaim(HmacDrbgSlot* slot);
    static bool tryClaim(HmacDrbgSlot* slot);

    CryptoMutex m_lock;
    // Read by every draw, written only under the lock.
    alignas(64) std::atomic<bool> m_initialized;
    std::atomic<uint16_t> m_activeCount;
    // Written by every draw, so kept off the line of the two above.
    alignas(64) std::atomic<uint16_t> m_nextIndex;
    HmacDrbgSlot m_slots[kMaxGenerators];
};

extern HmacDrbgPool g_drbgPool;
