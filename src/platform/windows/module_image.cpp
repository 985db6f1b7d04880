#include "platform/module_image.h"

#include <windows.h>

#include <cstring>

namespace platform {

namespace {

constexpr DWORD kChunk = 4096;

// Set by strip; nothing the loader reads.
constexpr WORD kStrippedFlags =
    IMAGE_FILE_LINE_NUMS_STRIPPED | IMAGE_FILE_LOCAL_SYMS_STRIPPED | IMAGE_FILE_DEBUG_STRIPPED;

static_assert(sizeof(IMAGE_FILE_HEADER) == 20 && sizeof(IMAGE_OPTIONAL_HEADER64) == 240 &&
                  sizeof(IMAGE_SECTION_HEADER) == 40,
              "the header layout tools/integrity_mac.py hashes");

// Writable sections that only the loader writes to: the import
// descriptors, lookup tables and names (their address table excepted), the
// CRT's initialiser and TLS callback lists, and the TLS template.
bool writableButCovered(const IMAGE_SECTION_HEADER& section) {
    static const char kNames[][IMAGE_SIZEOF_SHORT_NAME] = {".idata", ".CRT", ".tls"};
    for (const auto& name : kNames) {
        if (std::memcmp(section.Name, name, IMAGE_SIZEOF_SHORT_NAME) == 0) return true;
    }
    return false;
}

// Readable, neither writable nor discardable, code or initialised data, and
// the sections above: the sections tools/integrity_mac.py covers.
bool covered(const IMAGE_SECTION_HEADER& section) {
    const DWORD flags = section.Characteristics;
    return ((flags & IMAGE_SCN_MEM_READ) && !(flags & IMAGE_SCN_MEM_WRITE) && !(flags & IMAGE_SCN_MEM_DISCARDABLE) &&
            (flags & (IMAGE_SCN_CNT_CODE | IMAGE_SCN_CNT_INITIALIZED_DATA))) ||
           writableButCovered(section);
}

struct LoadedImage {
    const uint8_t* base;
    DWORD size;
    const uint8_t* relocations;
    DWORD relocationsSize;
    DWORD importAddresses;  // the import address table, which the loader fills
    DWORD importAddressesSize;
};

// The header fields the loader reads and leaves as the file has them: the
// file and optional headers without the fields that strip, signing or the
// loader change (the image base, where Windows writes the load address,
// counts through every relocated spot instead), then the table entries of
// the sections that are not discardable, without their file layout.
void readHeaders(const IMAGE_NT_HEADERS64& nt, ImageSink sink, void* context) {
    IMAGE_FILE_HEADER file = nt.FileHeader;
    file.NumberOfSections = 0;
    file.TimeDateStamp = 0;
    file.PointerToSymbolTable = 0;
    file.NumberOfSymbols = 0;
    file.Characteristics &= static_cast<WORD>(~kStrippedFlags);
    sink(context, reinterpret_cast<const uint8_t*>(&file), sizeof file);
    IMAGE_OPTIONAL_HEADER64 optional = nt.OptionalHeader;
    optional.ImageBase = 0;
    optional.SizeOfImage = 0;
    optional.SizeOfHeaders = 0;
    optional.CheckSum = 0;
    optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY] = {};
    sink(context, reinterpret_cast<const uint8_t*>(&optional), sizeof optional);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(&nt);
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        if (sections[i].Characteristics & IMAGE_SCN_MEM_DISCARDABLE) continue;
        IMAGE_SECTION_HEADER entry = sections[i];
        entry.PointerToRawData = 0;
        entry.PointerToRelocations = 0;
        entry.PointerToLinenumbers = 0;
        entry.NumberOfRelocations = 0;
        entry.NumberOfLinenumbers = 0;
        sink(context, reinterpret_cast<const uint8_t*>(&entry), sizeof entry);
    }
}

// Puts into copy, which holds the image's bytes at [rva, rva + length),
// the value minus the load address at every spot a base relocation names,
// which is the file's value minus its preferred base wherever the image
// was loaded, and zeros over the import address table; marks each byte it
// writes in changed. A spot may start up to 7 bytes before the chunk. False
// for a malformed table or a relocation kind the file's hash cannot be
// recovered from.
bool normalise(const LoadedImage& image, DWORD rva, uint8_t* copy, bool* changed, DWORD length) {
    const uint64_t base = reinterpret_cast<uintptr_t>(image.base);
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
            if (width == 0 || spot > image.size - width) return false;
            uint8_t value[8];
            if (width == 8) {
                uint64_t loaded;
                std::memcpy(&loaded, image.base + spot, 8);
                const uint64_t offset = loaded - base;
                std::memcpy(value, &offset, 8);
            } else {
                uint32_t loaded;
                std::memcpy(&loaded, image.base + spot, 4);
                const uint32_t offset = loaded - static_cast<uint32_t>(base);
                std::memcpy(value, &offset, 4);
            }
            for (DWORD k = 0; k < width; ++k) {
                if (spot + k >= rva && spot + k < rva + length) {
                    copy[spot + k - rva] = value[k];
                    changed[spot + k - rva] = true;
                }
            }
        }
        position += block.SizeOfBlock;
    }
    const DWORD first = image.importAddresses > rva ? image.importAddresses : rva;
    const DWORD end = image.importAddresses + image.importAddressesSize;
    for (DWORD at = first; at < end && at < rva + length; ++at) {
        copy[at - rva] = 0;
        changed[at - rva] = true;
    }
    return true;
}

// One chunk of a covered section: the bytes normalise leaves alone straight
// from the image, the others from the copy.
bool readChunk(const LoadedImage& image, DWORD rva, DWORD length, ImageSink sink, void* context) {
    uint8_t copy[kChunk];
    bool changed[kChunk] = {};
    std::memcpy(copy, image.base + rva, length);
    if (!normalise(image, rva, copy, changed, length)) return false;
    for (DWORD start = 0; start < length;) {
        DWORD end = start;
        while (end < length && changed[end] == changed[start]) ++end;
        sink(context, changed[start] ? copy + start : image.base + rva + start, end - start);
        start = end;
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
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
        nt->FileHeader.SizeOfOptionalHeader != sizeof(IMAGE_OPTIONAL_HEADER64) ||
        nt->OptionalHeader.NumberOfRvaAndSizes != IMAGE_NUMBEROF_DIRECTORY_ENTRIES) {
        return false;
    }

    const IMAGE_DATA_DIRECTORY* directories = nt->OptionalHeader.DataDirectory;
    const IMAGE_DATA_DIRECTORY& relocations = directories[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    const IMAGE_DATA_DIRECTORY& addresses = directories[IMAGE_DIRECTORY_ENTRY_IAT];
    const LoadedImage image{base,
                            nt->OptionalHeader.SizeOfImage,
                            base + relocations.VirtualAddress,
                            relocations.Size,
                            addresses.VirtualAddress,
                            addresses.Size};
    if (relocations.VirtualAddress > image.size || relocations.Size > image.size - relocations.VirtualAddress) {
        return false;
    }

    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    const WORD count = nt->FileHeader.NumberOfSections;
    bool any = false;
    for (WORD i = 0; i < count; ++i) {
        const IMAGE_SECTION_HEADER& section = sections[i];
        const DWORD length = section.Misc.VirtualSize != 0 ? section.Misc.VirtualSize : section.SizeOfRawData;
        if (!covered(section)) continue;
        if (section.VirtualAddress > image.size || length > image.size - section.VirtualAddress) return false;
        any = true;
    }
    if (!any) return false;

    readHeaders(*nt, sink, context);

    // Covered sections in address order, as the build step hashed them.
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
        const DWORD length = next->Misc.VirtualSize != 0 ? next->Misc.VirtualSize : next->SizeOfRawData;
        for (DWORD done = 0; done < length;) {
            const DWORD piece = length - done < kChunk ? length - done : kChunk;
            if (!readChunk(image, next->VirtualAddress + done, piece, sink, context)) return false;
            done += piece;
        }
    }

    // Then the base relocation table as it is.
    if (relocations.Size != 0) sink(context, image.relocations, relocations.Size);
    return true;
}

}  // namespace platform
