#include "platform/critical_section.h"

#include <windows.h>

namespace platform {

struct CriticalSection {
    CRITICAL_SECTION section;
};

const std::size_t kCriticalSectionSize = sizeof(CriticalSection);

// The result is not examined: on Vista and later the call cannot fail.
void initializeCriticalSection(CriticalSection* section) { InitializeCriticalSectionEx(&section->section, 0, 0); }

void enterCriticalSection(CriticalSection* section) { EnterCriticalSection(&section->section); }

void leaveCriticalSection(CriticalSection* section) { LeaveCriticalSection(&section->section); }

void deleteCriticalSection(CriticalSection* section) { DeleteCriticalSection(&section->section); }

}  // namespace platform
