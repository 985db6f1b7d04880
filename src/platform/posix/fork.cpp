#include "platform/posix/fork.h"

#include <pthread.h>

namespace platform {

// glibc drops the handlers of a shared object when it is unloaded.
void registerForkHandlers(void (*prepare)(), void (*parent)(), void (*child)()) {
    pthread_atfork(prepare, parent, child);
}

}  // namespace platform
