#include "platform/critical_section.h"

#include <pthread.h>

namespace platform {

struct CriticalSection {
    pthread_mutex_t mutex;
};

const std::size_t kCriticalSectionSize = sizeof(CriticalSection);

void initializeCriticalSection(CriticalSection* section) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void enterCriticalSection(CriticalSection* section) { pthread_mutex_lock(&section->mutex); }

void leaveCriticalSection(CriticalSection* section) { pthread_mutex_unlock(&section->mutex); }

void deleteCriticalSection(CriticalSection* section) { pthread_mutex_destroy(&section->mutex); }

}  // namespace platform
