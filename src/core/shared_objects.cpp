#include "core/lifecycle.h"
#include "tessarine.h"

// The shared objects that operations need once the library is ready.
uint32_t startSharedObjects() { return CRYPTOIMPL_SUCCESS; }

void stopSharedObjects() {}
