// Fault seams for the random tests: a stand-in platform source, generator
// factories, and a scope that restarts the library afterwards.
#pragma once

#include <atomic>
#include <new>

#include "core/library_state.h"
#include "platform/random_source.h"
#include "random/hmac_drbg_pool.h"
#include "tessarine.h"

// Replaces the platform's random-source table for one scope.
class ScopedRandomSourceOps {
public:
    ScopedRandomSourceOps() : m_saved(platform::randomSourceOps()) {}
    ~ScopedRandomSourceOps() { platform::randomSourceOps() = m_saved; }
    platform::RandomSourceOps& ops() { return platform::randomSourceOps(); }

private:
    platform::RandomSourceOps m_saved;
};

// Replaces the pool's generator factory for one scope.
class ScopedGeneratorFactory {
public:
    explicit ScopedGeneratorFactory(HmacDrbgPool::GeneratorFactory factory)
        : m_saved(HmacDrbgPool::generatorFactory()) {
        HmacDrbgPool::generatorFactory() = factory;
    }
    ~ScopedGeneratorFactory() { HmacDrbgPool::generatorFactory() = m_saved; }

private:
    HmacDrbgPool::GeneratorFactory m_saved;
};

// On leaving the scope, brings the library back to a fresh ready state,
// whatever the test left (disabled, pool released).
class ScopedLibraryRestart {
public:
    ~ScopedLibraryRestart() {
        g_libraryState.store(kStateReady);
        cryptoImpl_shutdown();
        cryptoImpl_initialize();
    }
};

// A generator that cannot start.
class UnstartableGenerator : public HmacDrbg {
public:
    uint32_t initialize() override { return CRYPTOIMPL_ERROR_GENERAL; }
};

inline HmacDrbg* newUnstartableGenerator() { return new UnstartableGenerator(); }

// Fails with bad_alloc once a given number of generators were created.
struct LimitedFactory {
    static std::atomic<int> remaining;
    static HmacDrbg* create() {
        if (remaining.fetch_sub(1) <= 0) throw std::bad_alloc();
        return new HmacDrbg();
    }
};
inline std::atomic<int> LimitedFactory::remaining{0};
