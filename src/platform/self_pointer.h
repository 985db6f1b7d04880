// A pointer to itself, which the loader relocates like every other absolute
// address in the module: it holds its own address only when the
// relocations came out as the file was built and stamped.
#pragma once

namespace platform {

struct SelfPointer {
    const SelfPointer* self;
};

// The relocated value against the address the code computes for the
// object, which (for an object of internal linkage) is relative to the
// instruction and needs no relocation. The value is read through volatile,
// so the compiler never answers from the initialiser. Uses nothing a
// runtime sets up: callable from the very first instruction of the module.
inline bool holdsOwnAddress(const SelfPointer& pointer) {
    return *static_cast<const SelfPointer* const volatile*>(&pointer.self) == &pointer;
}

}  // namespace platform
