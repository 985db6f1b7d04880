// A re-entrant lock in a zero-filled heap block of its own, with the
// create / enter / leave / delete shape that the library's locks are built
// on. The block's layout is the platform's own.
#pragma once

#include <cstddef>

namespace platform {

struct CriticalSection;

// Bytes to allocate (and zero) for one section.
extern const std::size_t kCriticalSectionSize;

// Initialises a zero-filled block as a section (spin count 0, no flags).
void initializeCriticalSection(CriticalSection* section);
void enterCriticalSection(CriticalSection* section);
void leaveCriticalSection(CriticalSection* section);
void deleteCriticalSection(CriticalSection* section);

}  // namespace platform
