// Fault seams for the random tests: a stand-in platform source, generator
// factories, and a scope that restarts the library afterwards.
#pragma once

#include <atomic>
#include <new>

#include "core/library_state.h"
#include "platform/random_source.h"
#include "random/hmac_drbg_pool.h"
#include "support/scoped_override.h"
#include "tessarine.h"

// Stands a table of random-source operations in for the platform's for one
// scope; it starts as a copy of the platform's, so a test replaces only the
// entries it needs.
class ScopedRandomSourceOps {
public:
    ScopedRandomSourceOps()
        : m_ops(platform::defaultRandomSourceOps()), m_override(platform::g_randomSourceOverride, &m_ops) {}
    platform::RandomSourceOps& ops() { return m_ops; }

private:
    platform::RandomSourceOps m_ops;
    ScopedOverride<const platform::RandomSourceOps*> m_override;
};

// Replaces the pool's generator factory for one scope.
class ScopedGeneratorFactory {
public:
    explicit ScopedGeneratorFactory(HmacDrbgPool::GeneratorFactory factory)
        : m_override(HmacDrbgPool::s_generatorFactoryOverride, factory) {}

private:
    ScopedOverride<HmacDrbgPool::GeneratorFactory> m_override;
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
