// The statically linked C++ runtime's exception state, which the DLL gives
// back when FreeLibrary unloads it.
#pragma once

namespace platform {

// Frees every thread's exception state and the runtime's emergency
// exception pool. Only at a FreeLibrary detach, with no thread inside the
// module: exceptions thrown afterwards, by the static destructors, share one
// fallback state.
void releaseExceptionRuntime();

}  // namespace platform
