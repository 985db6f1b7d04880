#include "platform/module_image.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxSegments = 16;
constexpr ElfW(Half) kMaxProgramHeaders = 64;
// x86-64's page: the loader maps each segment as whole pages of the file.
constexpr ElfW(Addr) kPage = 4096;

ElfW(Addr) pageDown(ElfW(Addr) at) { return at & ~(kPage - 1); }
ElfW(Addr) pageUp(ElfW(Addr) at) { return (at + kPage - 1) & ~(kPage - 1); }

// What dl_iterate_phdr reports for the object that holds the anchor.
struct Search {
    uintptr_t anchor;  // an address inside the module's code
    bool found;
    uintptr_t base;  // the load address
    const ElfW(Phdr) * phdr;
    ElfW(Half) phnum;
};

int findModule(dl_phdr_info* info, size_t, void* data) {
    Search& search = *static_cast<Search*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && search.anchor - start < segment.p_memsz) {
            search.found = true;
            search.base = info->dlpi_addr;
            search.phdr = info->dlpi_phdr;
            search.phnum = info->dlpi_phnum;
            return 1;
        }
    }
    return 0;
}

// The module as its own program headers describe it, read from the ELF
// header mapped at its start: the table the loader mapped the file with,
// which a PT_PHDR entry cannot swap for another.
struct Layout {
    uintptr_t base;
    const ElfW(Ehdr) * header;
    const ElfW(Phdr) * phdr;
    ElfW(Half) phnum;
    ElfW(Addr) segmentStart[kMaxSegments], segmentLength[kMaxSegments];  // every PT_LOAD, relative to base
    int segments;
    ElfW(Half) firstCode;  // index of the first executable PT_LOAD, phnum if none
    ElfW(Addr) relroStart, relroLength;
    ElfW(Addr) dynamicStart, dynamicLength;
};

// The PT_LOAD segments whose bytes are covered: the first executable one
// and every non-writable one after it in the table.
bool isCoveredLoad(const Layout& layout, ElfW(Half) index) {
    const ElfW(Phdr)& segment = layout.phdr[index];
    return segment.p_type == PT_LOAD && index >= layout.firstCode && !(segment.p_flags & PF_W);
}

bool readLayout(const Search& search, const void* mappedStart, Layout& layout) {
    layout = Layout{};
    layout.base = search.base;
    const auto* header = static_cast<const ElfW(Ehdr)*>(mappedStart);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_phentsize != sizeof(ElfW(Phdr)) || header->e_phnum == 0 || header->e_phnum > kMaxProgramHeaders ||
        header->e_phoff > kPage || header->e_phnum * sizeof(ElfW(Phdr)) > kPage - header->e_phoff) {
        return false;
    }
    layout.header = header;
    layout.phdr = reinterpret_cast<const ElfW(Phdr)*>(static_cast<const uint8_t*>(mappedStart) + header->e_phoff);
    layout.phnum = header->e_phnum;
    layout.firstCode = layout.phnum;
    // The table the loader reports must be this one.
    if (search.phdr != layout.phdr || search.phnum != layout.phnum) return false;
    bool headerMapped = false;
    for (ElfW(Half) i = 0; i < layout.phnum; ++i) {
        const ElfW(Phdr)& segment = layout.phdr[i];
        if (segment.p_type == PT_GNU_RELRO) {
            layout.relroStart = segment.p_vaddr;
            layout.relroLength = segment.p_memsz;
        } else if (segment.p_type == PT_DYNAMIC) {
            layout.dynamicStart = segment.p_vaddr;
            layout.dynamicLength = segment.p_memsz;
        }
        if (segment.p_type != PT_LOAD) continue;
        if (layout.segments == kMaxSegments) return false;
        if ((segment.p_flags & PF_X) && layout.firstCode == layout.phnum) layout.firstCode = i;
        layout.segmentStart[layout.segments] = segment.p_vaddr;
        layout.segmentLength[layout.segments++] = segment.p_memsz;
        // The header and this table lie in the segment that maps the
        // file's start where the module starts.
        if (segment.p_offset == 0 && search.base + segment.p_vaddr == reinterpret_cast<uintptr_t>(mappedStart) &&
            segment.p_filesz >= header->e_phoff + layout.phnum * sizeof(ElfW(Phdr))) {
            headerMapped = true;
        }
    }
    return headerMapped;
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

DynamicTables readDynamicSection(const Layout& layout) {
    DynamicTables tables;
    tables.dynamic = reinterpret_cast<const ElfW(Dyn)*>(layout.base + layout.dynamicStart);
    // glibc may have turned the dynamic section's addresses absolute.
    auto address = [&](ElfW(Addr) value) { return value >= layout.base ? value : layout.base + value; };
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
                tables.pltGot = address(value) - layout.base;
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
bool readRelocatedData(const Layout& layout, const DynamicTables& tables, ImageSink sink, void* context) {
    if (layout.relroLength == 0) return true;
    if (!tables.rela) return false;

    std::vector<uint8_t> relro(layout.relroLength);
    copyImage(reinterpret_cast<const uint8_t*>(layout.base + layout.relroStart), relro.data(), relro.size());
    const ElfW(Addr) start = layout.relroStart, end = layout.relroStart + layout.relroLength;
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
    auto zero = [&](ElfW(Addr) from, ElfW(Addr) to) {
        for (ElfW(Addr) at = from; at < to; at += sizeof zeros) {
            overwrite(at, zeros, to - at < sizeof zeros ? to - at : sizeof zeros);
        }
    };
    // The dynamic section, covered entry by entry: where it lies now, and
    // where the linker put it (up to the GOT after it), which a tool that
    // moves it fills with its own bytes.
    zero(layout.dynamicStart, layout.dynamicStart + layout.dynamicLength);
    // _DYNAMIC (declared in <link.h>) is where the linker put the section:
    // a constant of the covered code or of a covered relocation.
    const ElfW(Addr) linkedDynamic = reinterpret_cast<uintptr_t>(_DYNAMIC) - layout.base;
    if (tables.pltGot > linkedDynamic) zero(linkedDynamic, tables.pltGot);
    if (tables.pltGot != 0) zero(tables.pltGot, tables.pltGot + 24);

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
    DynamicSymbols(const Layout& layout, const DynamicTables& tables, Batch& out)
        : m_layout(layout), m_tables(tables), m_out(out) {}

    // Every dynamic symbol by content: its name, type and binding,
    // visibility, whether it is defined (the section index only as defined
    // or not, since rewriting the run path may renumber sections; special
    // indices as they are), value, size and version by name; then every
    // dynamic entry.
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
        return putDynamicEntries();
    }

private:
    // Every dynamic entry up to the first DT_NULL, in order, as its tag
    // and value; a string's value as the string itself; addresses the
    // loader may have made absolute relative to the load address. The few
    // entries left out say where a table lies whose content is covered
    // above, or are written by the loader or by tools that rewrite the run
    // path.
    bool putDynamicEntries() {
        for (const ElfW(Dyn)* entry = m_tables.dynamic; entry->d_tag != DT_NULL; ++entry) {
            uint64_t value = entry->d_un.d_val;
            switch (entry->d_tag) {
                case DT_RPATH:    // the run path, which installing and packaging rewrite
                case DT_RUNPATH:  // likewise
                case DT_STRTAB:   // the strings, covered where they are used
                case DT_STRSZ:    // likewise
                case DT_SYMTAB:   // the symbols, covered by content
                case DT_HASH:     // the hash tables, which reach no symbol left uncovered
                case DT_GNU_HASH:
                case DT_VERSYM:  // versions, covered by name with each symbol
                case DT_VERDEF:
                case DT_VERNEED:
                case DT_DEBUG:  // written by the loader
                    continue;
                case DT_NEEDED:
                case DT_SONAME:
                case DT_FILTER:
                case DT_AUXILIARY:
                case DT_AUDIT:
                case DT_DEPAUDIT:
                case DT_CONFIG:
                    m_out.putValue<int64_t>(entry->d_tag);
                    if (!putString(value)) return false;
                    continue;
                case DT_PLTGOT:
                case DT_RELA:
                case DT_REL:
                case DT_JMPREL:
                case 36:  // DT_RELR
                    if (m_layout.base != 0 && value >= m_layout.base) value -= m_layout.base;
                    break;
                default:
                    break;
            }
            m_out.putValue<int64_t>(entry->d_tag);
            m_out.putValue<uint64_t>(value);
        }
        return true;
    }

    bool mapped(const void* at, size_t length) const {
        const uintptr_t start = reinterpret_cast<uintptr_t>(at) - m_layout.base;
        for (int i = 0; i < m_layout.segments; ++i) {
            if (start >= m_layout.segmentStart[i] && start - m_layout.segmentStart[i] <= m_layout.segmentLength[i] &&
                length <= m_layout.segmentLength[i] - (start - m_layout.segmentStart[i])) {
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

    const Layout& m_layout;
    const DynamicTables& m_tables;
    Batch& m_out;
};

// The PT_LOAD headers hashed: the covered segments, the one that holds the
// RELRO range and any executable one. Others (the loader's tables before
// the code, a segment a packaging tool adds) decide nothing covered.
bool loadHeaderHashed(const Layout& layout, ElfW(Half) index) {
    const ElfW(Phdr)& segment = layout.phdr[index];
    if (isCoveredLoad(layout, index) || (segment.p_flags & PF_X)) return true;
    return layout.relroLength != 0 && layout.relroStart >= segment.p_vaddr &&
           layout.relroStart - segment.p_vaddr < segment.p_memsz;
}

// The ELF header fields the loader reads and stripping leaves alone, then
// every program header that decides what is mapped and how, in a fixed
// order (tools may reorder the table): its type and flags, and its range
// unless a tool may move it. Notes and empty entries decide nothing.
void putHeaders(const Layout& layout, Batch& out) {
    const ElfW(Ehdr)& header = *layout.header;
    out.put(header.e_ident, EI_NIDENT);
    out.putValue<uint16_t>(header.e_type);
    out.putValue<uint16_t>(header.e_machine);
    out.putValue<uint32_t>(header.e_version);
    out.putValue<uint64_t>(header.e_entry);
    out.putValue<uint32_t>(header.e_flags);
    out.putValue<uint16_t>(header.e_ehsize);
    out.putValue<uint16_t>(header.e_phentsize);

    const ElfW(Phdr) * order[kMaxProgramHeaders];
    int count = 0;
    for (ElfW(Half) i = 0; i < layout.phnum; ++i) {
        const ElfW(Phdr)& segment = layout.phdr[i];
        if (segment.p_type == PT_NULL || segment.p_type == PT_NOTE) continue;
        if (segment.p_type == PT_LOAD && !loadHeaderHashed(layout, i)) continue;
        order[count++] = &segment;
    }
    // Every hashed field decides the order, so equal keys cannot come out
    // in two orders.
    std::sort(order, order + count, [](const ElfW(Phdr) * a, const ElfW(Phdr) * b) {
        return std::tie(a->p_type, a->p_vaddr, a->p_flags, a->p_offset, a->p_filesz, a->p_memsz, a->p_align) <
               std::tie(b->p_type, b->p_vaddr, b->p_flags, b->p_offset, b->p_filesz, b->p_memsz, b->p_align);
    });
    out.putValue<uint32_t>(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const ElfW(Phdr)& segment = *order[i];
        out.putValue<uint32_t>(segment.p_type);
        out.putValue<uint32_t>(segment.p_flags);
        // The dynamic section is covered entry by entry wherever it lies;
        // the stack has no range.
        if (segment.p_type == PT_DYNAMIC || segment.p_type == PT_GNU_STACK) continue;
        out.putValue<uint64_t>(segment.p_offset);
        out.putValue<uint64_t>(segment.p_vaddr);
        out.putValue<uint64_t>(segment.p_filesz);
        out.putValue<uint64_t>(segment.p_memsz);
        out.putValue<uint64_t>(segment.p_align);
    }
}

// Each covered segment as whole pages: the loader maps the rest of a
// segment's last page from the file with the same permissions.
bool putCoveredSegments(const Layout& layout, ImageSink sink, void* context) {
    bool any = false;
    for (ElfW(Half) i = 0; i < layout.phnum; ++i) {
        if (!isCoveredLoad(layout, i)) continue;
        const ElfW(Phdr)& segment = layout.phdr[i];
        const ElfW(Addr) start = pageDown(segment.p_vaddr), end = pageUp(segment.p_vaddr + segment.p_memsz);
        sink(context, reinterpret_cast<const uint8_t*>(layout.base + start), end - start);
        any = true;
    }
    return any;
}

}  // namespace

bool readOwnImage(ImageSink sink, void* context) {
    Search search{};
    search.anchor = reinterpret_cast<uintptr_t>(&findModule);
    Dl_info info;
    link_map* module = nullptr;
    if (dladdr1(reinterpret_cast<void*>(search.anchor), &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) ==
            0 ||
        info.dli_fbase == nullptr || module == nullptr) {
        return false;
    }
    // The tables are read outside the loader's lock, which dl_iterate_phdr
    // holds while it calls back.
    dl_iterate_phdr(findModule, &search);
    Layout layout;
    if (!search.found || search.base != module->l_addr || !readLayout(search, info.dli_fbase, layout)) return false;
    // The loader took its dynamic section from the same table.
    if (layout.dynamicLength != 0 && reinterpret_cast<uintptr_t>(module->l_ld) != layout.base + layout.dynamicStart) {
        return false;
    }
    {
        Batch batch(sink, context);
        putHeaders(layout, batch);
    }
    if (!putCoveredSegments(layout, sink, context)) return false;
    if (layout.dynamicLength == 0) return true;
    const DynamicTables tables = readDynamicSection(layout);
    if (!readRelocatedData(layout, tables, sink, context)) return false;
    Batch batch(sink, context);
    return DynamicSymbols(layout, tables, batch).write();
}

}  // namespace platform
