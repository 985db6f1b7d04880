// Puts the library into a given state for one test and restores the state
// it found, so a disabled library never leaks into the next test.
#pragma once

#include "core/library_state.h"

class ScopedLibraryState {
public:
    explicit ScopedLibraryState(uint32_t state) : m_saved(g_libraryState.load()) { g_libraryState.store(state); }
    ~ScopedLibraryState() { g_libraryState.store(m_saved); }
    ScopedLibraryState(const ScopedLibraryState&) = delete;
    ScopedLibraryState& operator=(const ScopedLibraryState&) = delete;

private:
    uint32_t m_saved;
};
