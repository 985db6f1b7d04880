#include "platform/module_image.h"

#include <windows.h>

#include <cstring>

namespace platform {

namespace {

constexpr DWORD kChunk = 4096;

// Readable, neither writable nor discardable, code or initialised data:
// the sections tools/integrity_mac.py covers.
bool covered(const IMAGE_SECTION_HEADER& section) {
    const DWORD flags = section.Characteristics;
    return (flags & IMAGE_SCN_MEM_READ) && !(flags & IMAGE_SCN_MEM_WRITE) && !(flags & IMAGE_SCN_MEM_DISCARDABLE) &&
           (flags & (IMAGE_SCN_CNT_CODE | IMAGE_SCN_CNT_INITIALIZED_DATA));
}

struct LoadedImage {
    const uint8_t* base;
    uint64_t delta;  // loaded base minus preferred base, modulo 2^64
    const uint8_t* relocations;
    DWORD relocationsSize;
};

// The loader added delta to every spot a base relocation names; puts the
// file's value back into copy, which holds the image's bytes at
// [rva, rva + length). A spot may start up to 7 bytes before the chunk.
// False for a relocation kind the file's hash cannot be recovered from.
bool undoRelocations(const LoadedImage& image, DWORD rva, uint8_t* copy, DWORD length) {
    DWORD position = 0;
    while (position + sizeof(IMAGE_BASE_RELOCATION) <= image.relocationsSize) {
        IMAGE_BASE_RELOCATION block;
        std::memcpy(&block, image.relocations + position, sizeof block);
        if (block.SizeOfBlock < sizeof block || block.SizeOfBlock > image.relocationsSize - position) return false;
        const bool nearChunk = block.VirtualAddress < rva + length && block.VirtualAddress + 0x1000 + 8 > rva;
        for (DWORD entryAt = sizeof block; nearChunk && entryAt + sizeof(WORD) <= block.SizeOfBlock;
             entryAt += sizeof(WORD)) {
            WORD entry;
            std::memcpy(&entry, image.relocations + position + entryAt, sizeof entry);
            const int kind = entry >> 12;
            const DWORD spot = block.VirtualAddress + (entry & 0x0FFF);
            if (kind == IMAGE_REL_BASED_ABSOLUTE) continue;  // padding
            const DWORD width = kind == IMAGE_REL_BASED_DIR64 ? 8 : kind == IMAGE_REL_BASED_HIGHLOW ? 4 : 0;
            if (spot + (width ? width : 8) <= rva || spot >= rva + length) continue;
            if (width == 0) return false;
            uint8_t value[8];
            if (width == 8) {
                uint64_t loaded;
                std::memcpy(&loaded, image.base + spot, 8);
                const uint64_t original = loaded - image.delta;
                std::memcpy(value, &original, 8);
            } else {
                uint32_t loaded;
                std::memcpy(&loaded, image.base + spot, 4);
                const uint32_t original = loaded - static_cast<uint32_t>(image.delta);
                std::memcpy(value, &original, 4);
            }
            for (DWORD k = 0; k < width; ++k) {
                if (spot + k >= rva && spot + k < rva + length) copy[spot + k - rva] = value[k];
            }
        }
        position += block.SizeOfBlock;
    }
    return true;
}

}  // namespace

bool readOwnImage(ImageSink sink, void* context) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&readOwnImage), &module)) {
        return false;
    }
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return false;

    LoadedImage image{base, reinterpret_cast<uintptr_t>(base) - nt->OptionalHeader.ImageBase, nullptr, 0};
    if (nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_BASERELOC) {
        const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
        image.relocations = base + directory.VirtualAddress;
        image.relocationsSize = directory.Size;
    }

    // Covered sections in address order, as the build step hashed them.
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    const WORD count = nt->FileHeader.NumberOfSections;
    bool any = false;
    DWORD after = 0;
    for (;;) {
        const IMAGE_SECTION_HEADER* next = nullptr;
        for (WORD i = 0; i < count; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            if (!covered(section) || section.VirtualAddress < after) continue;
            if (next == nullptr || section.VirtualAddress < next->VirtualAddress) next = &section;
        }
        if (next == nullptr) break;
        after = next->VirtualAddress + 1;
        any = true;
        const DWORD length = next->Misc.VirtualSize != 0 ? next->Misc.VirtualSize : next->SizeOfRawData;
        if (image.delta == 0) {
            sink(context, base + next->VirtualAddress, length);
            continue;
        }
        uint8_t copy[kChunk];
        for (DWORD done = 0; done < length;) {
            const DWORD piece = length - done < kChunk ? length - done : kChunk;
            const DWORD rva = next->VirtualAddress + done;
            std::memcpy(copy, base + rva, piece);
            if (!undoRelocations(image, rva, copy, piece)) return false;
            sink(context, copy, piece);
            done += piece;
        }
    }
    return any;
}

}  // namespace platform
