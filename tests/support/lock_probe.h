// Whether another thread could take a CryptoMutex now, asked of the
// platform's own lock without waiting. The section block starts with the
// platform's lock object on both platforms.
#pragma once

#include <thread>

#include "core/crypto_mutex.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

inline bool lockIsFreeForOtherThreads(CryptoMutex& mutex) {
    bool free = false;
    std::thread probe([&] {
#if defined(_WIN32)
        auto* section = reinterpret_cast<CRITICAL_SECTION*>(mutex.section());
        if (TryEnterCriticalSection(section)) {
            free = true;
            LeaveCriticalSection(section);
        }
#else
        auto* lock = reinterpret_cast<pthread_mutex_t*>(mutex.section());
        if (pthread_mutex_trylock(lock) == 0) {
            free = true;
            pthread_mutex_unlock(lock);
        }
#endif
    });
    probe.join();
    return free;
}
