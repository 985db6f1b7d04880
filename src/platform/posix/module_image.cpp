#include "platform/module_image.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxRanges = 8;

struct Range {
    const uint8_t* start;
    size_t length;
};

struct Search {
    uintptr_t anchor;  // an address inside the module's code
    uintptr_t base;    // the load address
    Range ranges[kMaxRanges];
    int count;
    bool found;
    bool fits;
    ElfW(Addr) relroStart, relroLength;
    ElfW(Addr) dynamicStart, dynamicLength;
};

// Finds the loaded object whose segments hold the anchor and records its
// non-writable PT_LOAD segments from the first executable one on, its
// RELRO range and its dynamic section. Program headers of PT_LOAD entries
// come in address order.
int findModule(dl_phdr_info* info, size_t, void* data) {
    Search& search = *static_cast<Search*>(data);
    bool holdsAnchor = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && search.anchor - start < segment.p_memsz) holdsAnchor = true;
    }
    if (!holdsAnchor) return 0;
    search.found = true;
    search.base = info->dlpi_addr;
    bool afterCode = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_GNU_RELRO) {
            search.relroStart = segment.p_vaddr;
            search.relroLength = segment.p_memsz;
        } else if (segment.p_type == PT_DYNAMIC) {
            search.dynamicStart = segment.p_vaddr;
            search.dynamicLength = segment.p_memsz;
        }
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_flags & PF_X) afterCode = true;
        if (!afterCode || (segment.p_flags & PF_W)) continue;
        if (search.count == kMaxRanges) {
            search.fits = false;
            return 1;
        }
        search.ranges[search.count++] = {reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr),
                                         static_cast<size_t>(segment.p_filesz)};
    }
    return 1;
}

#if defined(__SANITIZE_ADDRESS__)
#define TESSARINE_IMAGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARINE_IMAGE_ASAN 1
#endif
#endif

// Relocated data holds instrumented globals, whose gaps AddressSanitizer
// poisons: it is copied with unchecked reads.
#if defined(TESSARINE_IMAGE_ASAN)
__attribute__((no_sanitize_address))
#endif
void copyImage(const uint8_t* from, uint8_t* to, size_t length) {
    const volatile uint8_t* source = from;
    for (size_t i = 0; i < length; ++i) to[i] = source[i];
}

using Rela = ElfW(Rela);

struct RelocationTable {
    const Rela* entries = nullptr;
    size_t bytes = 0;
};

// The relocated tables (RELRO) and the relocation tables that filled them,
// in the form tools/integrity_mac.py computes from the file: each relocated
// slot independent of the load address (R_X86_64_RELATIVE: its addend;
// other types: zeros; an executable's copy relocations: the symbol's size
// in zeros), the dynamic section and the loader's own GOT entries zeroed;
// then the two relocation tables as they are.
bool readRelocatedData(const Search& search, ImageSink sink, void* context) {
    if (search.relroLength == 0 || search.dynamicLength == 0) return true;
    // glibc may have turned the dynamic section's addresses absolute.
    auto address = [&](ElfW(Addr) value) { return value >= search.base ? value : search.base + value; };
    RelocationTable tables[2];
    ElfW(Addr) pltGot = 0;
    const ElfW(Sym)* symbols = nullptr;
    bool rela = true;
    const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(search.base + search.dynamicStart);
    for (; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
            case DT_RELA:
                tables[0].entries = reinterpret_cast<const Rela*>(address(entry->d_un.d_ptr));
                break;
            case DT_RELASZ:
                tables[0].bytes = entry->d_un.d_val;
                break;
            case DT_JMPREL:
                tables[1].entries = reinterpret_cast<const Rela*>(address(entry->d_un.d_ptr));
                break;
            case DT_PLTRELSZ:
                tables[1].bytes = entry->d_un.d_val;
                break;
            case DT_PLTREL:
                rela = rela && entry->d_un.d_val == DT_RELA;
                break;
            case DT_PLTGOT:
                pltGot = address(entry->d_un.d_ptr) - search.base;
                break;
            case DT_SYMTAB:
                symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr));
                break;
            case DT_REL:
            case 36:  // DT_RELR
                rela = false;
                break;
            default:
                break;
        }
    }
    if (!rela) return false;

    std::vector<uint8_t> relro(search.relroLength);
    copyImage(reinterpret_cast<const uint8_t*>(search.base + search.relroStart), relro.data(), relro.size());
    const ElfW(Addr) start = search.relroStart, end = search.relroStart + search.relroLength;
    auto overwrite = [&](ElfW(Addr) at, const void* bytes, size_t length) {
        const ElfW(Addr) lo = at > start ? at : start, hi = at + length < end ? at + length : end;
        if (lo < hi) std::memcpy(relro.data() + (lo - start), static_cast<const uint8_t*>(bytes) + (lo - at), hi - lo);
    };
    const uint8_t zeros[32] = {0};
    for (const RelocationTable& table : tables) {
        if (table.entries == nullptr) continue;
        for (size_t i = 0; i < table.bytes / sizeof(Rela); ++i) {
            const Rela& relocation = table.entries[i];
            const auto type = ELF64_R_TYPE(relocation.r_info);
            if (type == R_X86_64_COPY) {
                // An executable's copy of a library's data, filled at load.
                if (symbols == nullptr) return false;
                for (ElfW(Xword) done = 0, size = symbols[ELF64_R_SYM(relocation.r_info)].st_size; done < size;
                     done += sizeof zeros) {
                    const ElfW(Xword) left = size - done;
                    overwrite(relocation.r_offset + done, zeros, left < sizeof zeros ? left : sizeof zeros);
                }
                continue;
            }
            if (relocation.r_offset < start || relocation.r_offset + 8 > end) continue;
            if (type == R_X86_64_RELATIVE) {
                overwrite(relocation.r_offset, &relocation.r_addend, 8);
            } else {
                overwrite(relocation.r_offset, zeros, 8);
            }
        }
    }
    for (ElfW(Addr) at = search.dynamicStart; at < search.dynamicStart + search.dynamicLength; at += sizeof zeros) {
        const size_t left = search.dynamicStart + search.dynamicLength - at;
        overwrite(at, zeros, left < sizeof zeros ? left : sizeof zeros);
    }
    if (pltGot != 0) overwrite(pltGot, zeros, 24);

    sink(context, relro.data(), relro.size());
    for (const RelocationTable& table : tables) {
        if (table.entries != nullptr && table.bytes != 0) {
            sink(context, reinterpret_cast<const uint8_t*>(table.entries), table.bytes);
        }
    }
    return true;
}

}  // namespace

bool readOwnImage(ImageSink sink, void* context) {
    Search search{};
    search.anchor = reinterpret_cast<uintptr_t>(&findModule);
    search.fits = true;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(search.anchor), &info) == 0 || info.dli_fbase == nullptr) return false;
    // The ranges are read outside the loader's lock, which dl_iterate_phdr
    // holds while it calls back.
    dl_iterate_phdr(findModule, &search);
    if (!search.found || !search.fits || search.count == 0) return false;
    for (int i = 0; i < search.count; ++i) sink(context, search.ranges[i].start, search.ranges[i].length);
    return readRelocatedData(search, sink, context);
}

}  // namespace platform
