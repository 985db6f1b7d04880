#include "platform/module_image.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxRanges = 8;
constexpr int kMaxSegments = 16;

struct Range {
    const uint8_t* start;
    size_t length;
};

struct Search {
    uintptr_t anchor;  // an address inside the module's code
    uintptr_t base;    // the load address
    Range ranges[kMaxRanges];
    int count;
    ElfW(Addr) segmentStart[kMaxSegments], segmentLength[kMaxSegments];  // every PT_LOAD, relative to base
    int segments;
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
        if (search.segments == kMaxSegments) {
            search.fits = false;
            return 1;
        }
        search.segmentStart[search.segments] = segment.p_vaddr;
        search.segmentLength[search.segments++] = segment.p_memsz;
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

// What the dynamic section points to, as loaded.
struct DynamicTables {
    const ElfW(Dyn) * dynamic = nullptr;
    RelocationTable relocations[2];  // DT_RELA, DT_JMPREL
    bool rela = true;                // no DT_REL, DT_RELR or non-RELA PLT relocations
    ElfW(Addr) pltGot = 0;           // relative to the base
    const ElfW(Sym) * symbols = nullptr;
    const char* strings = nullptr;
    size_t stringBytes = 0;
    const ElfW(Half) * versions = nullptr;
    const uint8_t* versionDefinitions = nullptr;
    size_t versionDefinitionCount = 0;
    const uint8_t* versionNeeds = nullptr;
    size_t versionNeedCount = 0;
    const ElfW(Word) * hash = nullptr;
    const uint32_t* gnuHash = nullptr;
};

DynamicTables readDynamicSection(const Search& search) {
    DynamicTables tables;
    tables.dynamic = reinterpret_cast<const ElfW(Dyn)*>(search.base + search.dynamicStart);
    // glibc may have turned the dynamic section's addresses absolute.
    auto address = [&](ElfW(Addr) value) { return value >= search.base ? value : search.base + value; };
    for (const ElfW(Dyn)* entry = tables.dynamic; entry->d_tag != DT_NULL; ++entry) {
        const ElfW(Addr) value = entry->d_un.d_val;
        switch (entry->d_tag) {
            case DT_RELA:
                tables.relocations[0].entries = reinterpret_cast<const Rela*>(address(value));
                break;
            case DT_RELASZ:
                tables.relocations[0].bytes = value;
                break;
            case DT_JMPREL:
                tables.relocations[1].entries = reinterpret_cast<const Rela*>(address(value));
                break;
            case DT_PLTRELSZ:
                tables.relocations[1].bytes = value;
                break;
            case DT_PLTREL:
                tables.rela = tables.rela && value == DT_RELA;
                break;
            case DT_PLTGOT:
                tables.pltGot = address(value) - search.base;
                break;
            case DT_SYMTAB:
                tables.symbols = reinterpret_cast<const ElfW(Sym)*>(address(value));
                break;
            case DT_STRTAB:
                tables.strings = reinterpret_cast<const char*>(address(value));
                break;
            case DT_STRSZ:
                tables.stringBytes = value;
                break;
            case DT_VERSYM:
                tables.versions = reinterpret_cast<const ElfW(Half)*>(address(value));
                break;
            case DT_VERDEF:
                tables.versionDefinitions = reinterpret_cast<const uint8_t*>(address(value));
                break;
            case DT_VERDEFNUM:
                tables.versionDefinitionCount = value;
                break;
            case DT_VERNEED:
                tables.versionNeeds = reinterpret_cast<const uint8_t*>(address(value));
                break;
            case DT_VERNEEDNUM:
                tables.versionNeedCount = value;
                break;
            case DT_HASH:
                tables.hash = reinterpret_cast<const ElfW(Word)*>(address(value));
                break;
            case DT_GNU_HASH:
                tables.gnuHash = reinterpret_cast<const uint32_t*>(address(value));
                break;
            case DT_REL:
            case 36:  // DT_RELR
                tables.rela = false;
                break;
            default:
                break;
        }
    }
    return tables;
}

// The relocated tables (RELRO) and the relocation tables that filled them,
// in the form tools/integrity_mac.py computes from the file: each relocated
// slot independent of the load address (R_X86_64_RELATIVE: its addend;
// other types: zeros; an executable's copy relocations: the symbol's size
// in zeros), the dynamic section and the loader's own GOT entries zeroed;
// then the two relocation tables as they are.
bool readRelocatedData(const Search& search, const DynamicTables& tables, ImageSink sink, void* context) {
    if (search.relroLength == 0) return true;
    if (!tables.rela) return false;

    std::vector<uint8_t> relro(search.relroLength);
    copyImage(reinterpret_cast<const uint8_t*>(search.base + search.relroStart), relro.data(), relro.size());
    const ElfW(Addr) start = search.relroStart, end = search.relroStart + search.relroLength;
    auto overwrite = [&](ElfW(Addr) at, const void* bytes, size_t length) {
        const ElfW(Addr) lo = at > start ? at : start, hi = at + length < end ? at + length : end;
        if (lo < hi) std::memcpy(relro.data() + (lo - start), static_cast<const uint8_t*>(bytes) + (lo - at), hi - lo);
    };
    const uint8_t zeros[32] = {0};
    for (const RelocationTable& table : tables.relocations) {
        if (table.entries == nullptr) continue;
        for (size_t i = 0; i < table.bytes / sizeof(Rela); ++i) {
            const Rela& relocation = table.entries[i];
            const auto type = ELF64_R_TYPE(relocation.r_info);
            if (type == R_X86_64_COPY) {
                // An executable's copy of a library's data, filled at load.
                if (tables.symbols == nullptr) return false;
                for (ElfW(Xword) done = 0, size = tables.symbols[ELF64_R_SYM(relocation.r_info)].st_size; done < size;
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
    if (tables.pltGot != 0) overwrite(tables.pltGot, zeros, 24);

    sink(context, relro.data(), relro.size());
    for (const RelocationTable& table : tables.relocations) {
        if (table.entries != nullptr && table.bytes != 0) {
            sink(context, reinterpret_cast<const uint8_t*>(table.entries), table.bytes);
        }
    }
    return true;
}

// Small pieces gathered into one buffer, so the MAC sees few updates.
class Batch {
public:
    Batch(ImageSink sink, void* context) : m_sink(sink), m_context(context) {}
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { flush(); }

    void put(const void* data, size_t length) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (length > 0) {
            if (m_used == sizeof m_buffer) flush();
            const size_t room = sizeof m_buffer - m_used, piece = length < room ? length : room;
            std::memcpy(m_buffer + m_used, bytes, piece);
            m_used += piece;
            bytes += piece;
            length -= piece;
        }
    }
    // Little-endian, as the host is.
    template <typename T>
    void putValue(T value) {
        put(&value, sizeof value);
    }
    void flush() {
        if (m_used != 0) m_sink(m_context, m_buffer, m_used);
        m_used = 0;
    }

private:
    ImageSink m_sink;
    void* m_context;
    uint8_t m_buffer[2048];
    size_t m_used = 0;
};

// The loader's tables as the dynamic section points to them: what
// tools/integrity_mac.py reads from the file, in the same form. A damaged
// table that points outside the module fails the check instead of faulting.
class DynamicSymbols {
public:
    DynamicSymbols(const Search& search, const DynamicTables& tables, Batch& out)
        : m_search(search), m_tables(tables), m_out(out) {}

    // Every dynamic symbol by content: its name, type and binding,
    // visibility, whether it is defined (the section index only as defined
    // or not, since rewriting the run path may renumber sections; special
    // indices as they are), value, size and version by name; then the
    // DT_NEEDED names in order.
    bool write() {
        if (m_tables.symbols == nullptr || m_tables.strings == nullptr) return false;
        if (!mapped(m_tables.strings, m_tables.stringBytes)) return false;
        size_t count = 0;
        if (!countSymbols(count) || !mapped(m_tables.symbols, count * sizeof(ElfW(Sym)))) return false;
        if (m_tables.versions != nullptr && !mapped(m_tables.versions, count * sizeof(ElfW(Half)))) return false;
        m_out.putValue<uint64_t>(count);
        for (size_t i = 0; i < count; ++i) {
            const ElfW(Sym)& symbol = m_tables.symbols[i];
            if (!putString(symbol.st_name)) return false;
            const uint16_t section = symbol.st_shndx == SHN_UNDEF      ? 0
                                     : symbol.st_shndx < SHN_LORESERVE ? 1
                                                                       : symbol.st_shndx;
            m_out.putValue<uint8_t>(symbol.st_info);
            m_out.putValue<uint8_t>(symbol.st_other);
            m_out.putValue<uint16_t>(section);
            m_out.putValue<uint64_t>(symbol.st_value);
            m_out.putValue<uint64_t>(symbol.st_size);
            if (m_tables.versions != nullptr && !putVersion(m_tables.versions[i])) return false;
        }
        for (const ElfW(Dyn)* entry = m_tables.dynamic; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_NEEDED && !putString(entry->d_un.d_val)) return false;
        }
        putCodeEntries();
        return true;
    }

private:
    // The dynamic entries that decide which code runs at load and unload
    // and how symbols bind, each as present or not and its value (the last
    // entry of a tag counts, as for the loader); addresses relative to the
    // load address, in case the loader turned them absolute.
    void putCodeEntries() {
        for (const ElfW(Sxword) tag : kCodeEntryTags) {
            const ElfW(Dyn)* found = nullptr;
            for (const ElfW(Dyn)* entry = m_tables.dynamic; entry->d_tag != DT_NULL; ++entry) {
                if (entry->d_tag == tag) found = entry;
            }
            uint64_t value = found != nullptr ? found->d_un.d_val : 0;
            const bool address = tag == DT_INIT || tag == DT_FINI || tag == DT_INIT_ARRAY || tag == DT_FINI_ARRAY ||
                                 tag == DT_PREINIT_ARRAY;
            if (address && m_search.base != 0 && value >= m_search.base) value -= m_search.base;
            m_out.putValue<uint8_t>(found != nullptr);
            m_out.putValue<uint64_t>(value);
        }
    }
    static constexpr ElfW(Sxword) kCodeEntryTags[] = {
        DT_INIT,         DT_FINI,          DT_INIT_ARRAY,      DT_INIT_ARRAYSZ, DT_FINI_ARRAY,
        DT_FINI_ARRAYSZ, DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, DT_SYMBOLIC,     DT_TEXTREL,
        DT_BIND_NOW,     DT_FLAGS,         DT_FLAGS_1};

    bool mapped(const void* at, size_t length) const {
        const uintptr_t start = reinterpret_cast<uintptr_t>(at) - m_search.base;
        for (int i = 0; i < m_search.segments; ++i) {
            if (start >= m_search.segmentStart[i] && start - m_search.segmentStart[i] <= m_search.segmentLength[i] &&
                length <= m_search.segmentLength[i] - (start - m_search.segmentStart[i])) {
                return true;
            }
        }
        return false;
    }

    // The symbols the loader can reach: through the hash tables, and
    // through the relocations.
    bool countSymbols(size_t& count) const {
        if (m_tables.hash != nullptr) {
            if (!mapped(m_tables.hash, 2 * sizeof(ElfW(Word)))) return false;
            count = m_tables.hash[1];
        }
        if (m_tables.gnuHash != nullptr) {
            const uint32_t* header = m_tables.gnuHash;
            if (!mapped(header, 16)) return false;
            const uint32_t buckets = header[0], offset = header[1], bloomWords = header[2];
            const uint32_t* bucket = header + 4 + size_t{bloomWords} * (sizeof(ElfW(Addr)) / 4);
            if (!mapped(bucket, size_t{buckets} * 4)) return false;
            uint32_t last = 0;
            for (uint32_t i = 0; i < buckets; ++i) last = bucket[i] > last ? bucket[i] : last;
            size_t reach = offset;
            if (last >= offset) {
                // Each chain ends with an odd hash value; the last chain
                // ends at the last symbol.
                const uint32_t* chain = bucket + buckets;
                for (;; ++last) {
                    if (!mapped(chain + (last - offset), 4)) return false;
                    if (chain[last - offset] & 1) break;
                }
                reach = size_t{last} + 1;
            }
            count = reach > count ? reach : count;
        }
        for (const RelocationTable& table : m_tables.relocations) {
            if (table.entries == nullptr) continue;
            for (size_t i = 0; i < table.bytes / sizeof(Rela); ++i) {
                const size_t reach = size_t{ELF64_R_SYM(table.entries[i].r_info)} + 1;
                count = reach > count ? reach : count;
            }
        }
        return true;
    }

    bool putString(size_t offset) {
        if (offset >= m_tables.stringBytes) return false;
        const char* text = m_tables.strings + offset;
        const size_t length = strnlen(text, m_tables.stringBytes - offset);
        if (length == m_tables.stringBytes - offset) return false;
        m_out.put(text, length + 1);
        return true;
    }

    // The version: hidden or not, then local (0), global (1), or a named
    // version with the file that must provide it (none for our own).
    bool putVersion(ElfW(Half) entry) {
        const ElfW(Half) index = entry & 0x7fff;
        m_out.putValue<uint16_t>((entry & 0x8000) | (index < 2 ? index : 2));
        if (index < 2) return true;
        const uint8_t* at = m_tables.versionDefinitions;
        for (size_t n = 0; at != nullptr && n < m_tables.versionDefinitionCount; ++n) {
            if (!mapped(at, sizeof(ElfW(Verdef)))) return false;
            const auto* definition = reinterpret_cast<const ElfW(Verdef)*>(at);
            if ((definition->vd_ndx & 0x7fff) == index) {
                const uint8_t* name = at + definition->vd_aux;
                if (!mapped(name, sizeof(ElfW(Verdaux)))) return false;
                const char none = 0;
                if (!putString(reinterpret_cast<const ElfW(Verdaux)*>(name)->vda_name)) return false;
                m_out.put(&none, 1);
                return true;
            }
            if (definition->vd_next == 0) break;
            at += definition->vd_next;
        }
        at = m_tables.versionNeeds;
        for (size_t n = 0; at != nullptr && n < m_tables.versionNeedCount; ++n) {
            if (!mapped(at, sizeof(ElfW(Verneed)))) return false;
            const auto* need = reinterpret_cast<const ElfW(Verneed)*>(at);
            const uint8_t* auxiliary = at + need->vn_aux;
            for (size_t k = 0; k < need->vn_cnt; ++k) {
                if (!mapped(auxiliary, sizeof(ElfW(Vernaux)))) return false;
                const auto* version = reinterpret_cast<const ElfW(Vernaux)*>(auxiliary);
                if ((version->vna_other & 0x7fff) == index)
                    return putString(version->vna_name) && putString(need->vn_file);
                if (version->vna_next == 0) break;
                auxiliary += version->vna_next;
            }
            if (need->vn_next == 0) break;
            at += need->vn_next;
        }
        return false;
    }

    const Search& m_search;
    const DynamicTables& m_tables;
    Batch& m_out;
};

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
    if (search.dynamicLength == 0) return true;
    const DynamicTables tables = readDynamicSection(search);
    if (!readRelocatedData(search, tables, sink, context)) return false;
    Batch batch(sink, context);
    return DynamicSymbols(search, tables, batch).write();
}

}  // namespace platform
