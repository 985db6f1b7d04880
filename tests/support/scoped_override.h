// Sets one of the library's test seams (a zero-initialised override
// pointer) for one scope, and puts back what it found.
#pragma once

template <typename Pointer>
class ScopedOverride {
public:
    ScopedOverride(Pointer& seam, Pointer value) : m_seam(seam), m_saved(seam) { seam = value; }
    ~ScopedOverride() { m_seam = m_saved; }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Pointer& m_seam;
    Pointer m_saved;
};
