#include "random/hmac_drbg_pool.h"

#include <new>

#include "core/library_state.h"
#include "core/logger.h"
#include "platform/thread.h"
#include "tessarine.h"

HmacDrbgPool::GeneratorFactory HmacDrbgPool::s_generatorFactoryOverride = nullptr;

HmacDrbgPool::HmacDrbgPool() : m_initialized(false), m_activeCount(0), m_nextIndex(0) {
    for (uint16_t i = 0; i < kMaxGenerators; ++i) m_slots[i].index = i;
}

HmacDrbgPool::~HmacDrbgPool() {
    // The lock may belong to a thread the exit ended, and releasing the
    // generators frees them.
    if (moduleAbandoned()) return;
    {
        CryptoMutexGuard hold(m_lock);
        // Also empties slots left filled by a start that ran out of memory.
        releaseAll();
    }
    m_lock.destroy();
}

uint32_t HmacDrbgPool::initialize() {
    CryptoMutexGuard hold(m_lock);
    if (m_initialized.load(std::memory_order_relaxed)) return CRYPTOIMPL_SUCCESS;
    uint32_t status = resizePoolInternal(kInitialGenerators);
    if (status != CRYPTOIMPL_SUCCESS) return status;
    m_initialized.store(true, std::memory_order_relaxed);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t HmacDrbgPool::resizePool(uint16_t size) {
    CryptoMutexGuard hold(m_lock);
    if (!m_initialized.load(std::memory_order_relaxed)) {
        cryptoLogFormat(kLogError, logsource::kWinDrbg, __LINE__,
                        "HmacDrbgPool::resizePool called before initialized.");
        return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    }
    return resizePoolInternal(size);
}

uint32_t HmacDrbgPool::resizePoolInternal(uint16_t size) {
    if (static_cast<uint16_t>(size - 1) > kMaxGenerators - 1) {
        cryptoLogFormat(kLogError, logsource::kWinDrbg, __LINE__,
                        "HmacDrbgPool::resizePoolInternal called with bad size (%u).", static_cast<unsigned>(size));
        return CRYPTOIMPL_ERROR_INVALID_INPUT;
    }
    if (size == m_activeCount.load(std::memory_order_relaxed)) return CRYPTOIMPL_SUCCESS;

    bool failed = false;
    try {
        for (uint16_t i = 0; i < kMaxGenerators && !failed; ++i) {
            HmacDrbgSlot* slot = &m_slots[i];
            failed = (i < size ? createGenerator(slot) : releaseSlot(slot)) != CRYPTOIMPL_SUCCESS;
        }
    } catch (const std::bad_alloc&) {
        // The slots filled so far keep their generators and the counts stay
        // as they were; the caller's guard leaves the lock.
        return CRYPTOIMPL_ERROR_ALLOCATION;
    }
    if (failed) {
        releaseAll();
        return CRYPTOIMPL_ERROR_FATAL;
    }
    m_nextIndex.store(0, std::memory_order_relaxed);
    m_activeCount.store(size, std::memory_order_relaxed);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t HmacDrbgPool::srand(const uint8_t* seed, uint32_t length) {
    CryptoMutexGuard hold(m_lock);
    if (!m_initialized.load(std::memory_order_relaxed)) {
        cryptoLogFormat(kLogError, logsource::kWinDrbg, __LINE__, "HmacDrbgPool::srand called before initialized.");
        return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    }
    for (uint16_t i = 0; i < m_activeCount.load(std::memory_order_relaxed); ++i) {
        HmacDrbgSlot* slot = &m_slots[i];
        spinClaim(slot);
        uint32_t status = slot->generator.load(std::memory_order_relaxed)->srand(seed, length);
        releaseGenerator(slot);
        if (status != CRYPTOIMPL_SUCCESS) return status;
    }
    return CRYPTOIMPL_SUCCESS;
}

uint32_t HmacDrbgPool::rand(uint8_t* output, uint32_t length) {
    if (!m_initialized.load(std::memory_order_relaxed)) {
        cryptoLogFormat(kLogError, logsource::kWinDrbg, __LINE__, "HmacDrbgPool::rand called before initialized.");
        return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    }
    HmacDrbgSlot* slot = acquireGenerator();
    if (slot == nullptr) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    uint32_t status = slot->generator.load(std::memory_order_relaxed)->rand(output, length);
    releaseGenerator(slot);
    return status;
}

uint32_t HmacDrbgPool::shutdown() {
    CryptoMutexGuard hold(m_lock);
    if (m_initialized.load(std::memory_order_relaxed)) releaseAll();
    return CRYPTOIMPL_SUCCESS;
}

bool HmacDrbgPool::tryClaim(HmacDrbgSlot* slot) {
    if (slot->busy.load(std::memory_order_relaxed) != 0) return false;
    if (slot->generator.load(std::memory_order_relaxed) == nullptr) return false;
    uint32_t expected = 0;
    return slot->busy.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

HmacDrbgSlot* HmacDrbgPool::acquireGenerator() {
    if (!m_initialized.load(std::memory_order_relaxed)) return nullptr;
    uint16_t i = m_nextIndex.load(std::memory_order_relaxed);
    for (;;) {
        HmacDrbgSlot* slot = &m_slots[i];
        if (tryClaim(slot)) {
            // The acquire load pairs with the release store that published
            // the generator, so its construction is visible here.
            if (slot->generator.load(std::memory_order_acquire) != nullptr) return slot;
            // Emptied by a lock holder between the test and the claim.
            slot->busy.store(0, std::memory_order_release);
        }
        uint16_t next = static_cast<uint16_t>(i + 1);
        if (next >= m_activeCount.load(std::memory_order_relaxed)) {
            platform::yieldThread();
            next = 0;
        }
        if (!m_initialized.load(std::memory_order_relaxed)) return nullptr;
        i = next;
    }
}

void HmacDrbgPool::releaseGenerator(HmacDrbgSlot* slot) {
    slot->busy.store(0, std::memory_order_release);
    m_nextIndex.store(slot->index, std::memory_order_relaxed);
}

void HmacDrbgPool::spinClaim(HmacDrbgSlot* slot) {
    while (!tryClaim(slot)) platform::yieldThread();
}

uint32_t HmacDrbgPool::releaseAll() {
    m_initialized.store(false, std::memory_order_relaxed);
    m_activeCount.store(0, std::memory_order_relaxed);
    m_nextIndex.store(0, std::memory_order_relaxed);
    for (HmacDrbgSlot& slot : m_slots) releaseSlot(&slot);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t HmacDrbgPool::releaseSlot(HmacDrbgSlot* slot) {
    HmacDrbg* generator = slot->generator.load(std::memory_order_relaxed);
    if (generator == nullptr) return CRYPTOIMPL_SUCCESS;
    spinClaim(slot);
    generator->shutdown();
    delete generator;
    slot->generator.store(nullptr, std::memory_order_relaxed);
    slot->busy.store(0, std::memory_order_release);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t HmacDrbgPool::createGenerator(HmacDrbgSlot* slot) {
    if (slot->generator.load(std::memory_order_relaxed) != nullptr) return CRYPTOIMPL_SUCCESS;
    HmacDrbg* generator = s_generatorFactoryOverride != nullptr ? s_generatorFactoryOverride() : new HmacDrbg();
    // Started before it is published, so no drawing thread meets it half
    // started; it is stored even when it fails, and released with the rest.
    uint32_t status = generator->initialize();
    slot->generator.store(generator, std::memory_order_release);
    return status;
}

void HmacDrbgPool::forgetClaims() {
    for (HmacDrbgSlot& slot : m_slots) slot.busy.store(0, std::memory_order_relaxed);
}
