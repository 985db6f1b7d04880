// Handlers run around fork(): prepare in the parent before the fork,
// parent and child in each process after it.
#pragma once

namespace platform {

void registerForkHandlers(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace platform
