// A re-entrant lock in a heap block of its own, with the create / enter /
// leave / delete shape that the library's locks are built on.
#pragma once

#include <pthread.h>

namespace platform {

struct CriticalSection {
    pthread_mutex_t mutex;
};

// Initialises a zero-filled section as a recursive mutex.
void initializeCriticalSection(CriticalSection* section);
void enterCriticalSection(CriticalSection* section);
void leaveCriticalSection(CriticalSection* section);
void deleteCriticalSection(CriticalSection* section);

}  // namespace platform
