// The module's own image as the loader mapped it, for the integrity check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Receives the covered bytes piece by piece, in address order.
using ImageSink = void (*)(void* context, const uint8_t* data, size_t length);

// Passes the machine code and read-only data of the module (shared library,
// DLL or executable) this code is linked into to sink, exactly the bytes
// tools/integrity_mac.py hashes in the file: on ELF the ELF and program
// headers, every non-writable loaded segment from the first executable one
// on as whole pages, the relocated tables and their relocations, then the
// dynamic symbols by content and every dynamic entry; on PE the header
// fields the loader leaves unchanged, every readable, non-writable,
// non-discardable section and the import, CRT and TLS sections, each
// relocated spot as its value minus the load address and the import
// address table as zeros, then the base relocation table. False, before
// any call to sink, when the module or its layout cannot be read; on ELF
// also when the program headers or dynamic section the loader reports are
// not the ones the mapped ELF header names, or when a dynamic table points
// outside the module, and on PE when a relocation cannot be recovered,
// both possibly after some calls.
bool readOwnImage(ImageSink sink, void* context);

}  // namespace platform
