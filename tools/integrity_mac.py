#!/usr/bin/env python3
"""Writes the integrity value into a linked Tessarine image.

The library checks at start-up an HMAC-SHA-256, under a fixed key, over its
own machine code and read-only data as the loader mapped them. This tool
computes the same MAC from the linked file and writes it into the value slot
that src/selftest/integrity_check.cpp reserves in writable data, found by
the tag in front of it. It changes those 32 bytes and nothing else, so
running it twice, or on a relinked identical file, gives the same file.

Covered ranges:
  ELF (x86-64): first the ELF header fields the loader reads (not the
    section header fields strip changes, nor e_phoff and e_phnum, which the
    runtime checks against the table the loader reports) and the program
    headers but PT_NULL and PT_NOTE, and of the PT_LOAD entries only the
    executable ones, the covered ones and the one holding RELRO (a
    segment patchelf adds is left out), in an order their hashed fields
    decide: type and flags, and but for PT_DYNAMIC and PT_GNU_STACK the
    range. Then every
    PT_LOAD that is not writable, from the first executable one on (the
    code, then .rodata, .eh_frame ...), as whole pages: the loader maps the
    rest of the last page from the file with the same permissions. The
    read-only segment before the code holds .dynsym/.dynstr, which run-path
    rewriting may change, and is not covered. Then the RELRO range of the
    writable segment (.data.rel.ro, .init_array, the GOT), each relocated
    slot made independent of the load address (R_X86_64_RELATIVE: its
    addend; other types: zeros; an executable's copy relocations: the
    symbol's size in zeros), the dynamic section (where it lies, and where
    the linker put it, up to the GOT) and the loader's GOT entries zeroed;
    then the relocation tables .rela.dyn and .rela.plt as they are. Then
    the dynamic symbols by content (name, st_info, st_other, defined or
    not, value, size, version by name) and every dynamic entry up to the
    first DT_NULL by tag and value, strings by their text, but the run
    path, DT_DEBUG and the addresses of the string, symbol, hash and
    version tables. String offsets and section numbers, which stripping
    or run-path rewriting may change, are left out.
    The slot itself lies in .data, outside RELRO. The library is linked
    with -z separate-code, so the code segment holds only code, and with
    -z now and -z relro, so the GOT is bound at load and read-only.
  PE32+: first the header fields the loader reads and leaves unchanged:
    the file and optional headers (data directories included) with the
    section count, time stamp, symbol table, strip flags, image base,
    image and header sizes, checksum and certificate directory zeroed, then
    the table entries of the sections that are not discardable without
    their file offsets. Then every loaded section that is readable and
    neither writable nor discardable (.text, .rdata, .pdata, .xdata,
    .edata, ...) and the writable .idata, .CRT and .tls, as loaded: raw
    data, then zeros to the section's virtual size. Each spot a base
    relocation names is hashed as its value minus the image base (the
    runtime: minus the load address), the import address table as zeros.
    Then the base relocation table as it is. The image base itself is
    left out, as Windows writes the load address there; a changed image
    base changes every relocated spot's hashed value.

  integrity_mac.py FILE            write the value into FILE
  integrity_mac.py --verify FILE   exit 1 unless FILE holds the right value
  integrity_mac.py --print FILE    print the covered ranges and the MAC
"""
import hashlib
import hmac
import struct
import sys

# Must match kIntegrityKey and kIntegrityTag in src/selftest/integrity_check.cpp.
KEY = b"Tessarine module integrity key 1"
TAG = b"TessarineImgMAC\x01"
MAC_LENGTH = 32
ELF_PAGE = 4096  # x86-64's page: the loader maps whole pages of the file
# Dynamic entries left out: the run path, where tables covered by content
# lie, and DT_DEBUG, which the loader writes.
ELF_DYNAMIC_UNCOVERED = {15, 29, 5, 10, 6, 4, 0x6FFFFEF5, 0x6FFFFFF0, 0x6FFFFFFC, 0x6FFFFFFE, 21}
# Dynamic entries whose value is a string: NEEDED, SONAME, FILTER, AUXILIARY,
# AUDIT, DEPAUDIT, CONFIG.
ELF_DYNAMIC_STRINGS = {1, 14, 0x7FFFFFFF, 0x7FFFFFFD, 0x6FFFFEFC, 0x6FFFFEFB, 0x6FFFFEFA}
PE_OPTIONAL_SIZE = 240  # PE32+ with 16 data directories
PE_STRIPPED_FLAGS = 0x020C  # LINE_NUMS, LOCAL_SYMS and DEBUG_STRIPPED: strip sets them
# Writable sections that only the loader writes to, covered all the same:
# the import descriptors, lookup tables and names (the address table is
# hashed as zeros), the CRT's initialiser and TLS callback lists, and the
# TLS template.
PE_WRITABLE_COVERED = (b".idata", b".CRT", b".tls")


class ImageError(Exception):
    pass


class Image:
    """A parsed file: the covered ranges (file offset, length, or None for
    zero fill) and the file offset of the MAC in the slot."""

    def __init__(self, data):
        self.data = data
        self.extra = []  # ELF: (label, bytes) of the relocated data, relocation tables and dynamic symbols
        self.chunks = None  # PE: every covered chunk, in order
        self.pieces = []  # (file offset or None, length, virtual address)
        self.writable = []  # (file offset, length) of writable initialised data
        if data[:4] == b"\x7fELF":
            self._parse_elf()
        elif data[:2] == b"MZ":
            self._parse_pe()
        else:
            raise ImageError("neither ELF nor PE")

    # ---------------------------------------------------------------- ELF
    def _parse_elf(self):
        d = self.data
        if d[4] != 2 or d[5] != 1:
            raise ImageError("only 64-bit little-endian ELF is supported")
        e_phoff, = struct.unpack_from("<Q", d, 0x20)
        e_phentsize, e_phnum = struct.unpack_from("<HH", d, 0x36)
        if e_phentsize != 56 or not 0 < e_phnum <= 64 or e_phoff + 56 * e_phnum > ELF_PAGE:
            raise ImageError("the program headers must lie in the first page")
        loads = []
        self.dynamic = None
        self.dynamic_range = None
        self.relro = None
        self.phdrs = [struct.unpack_from("<IIQQQQQQ", d, e_phoff + i * e_phentsize) for i in range(e_phnum)]
        for p_type, p_flags, p_offset, p_vaddr, _, p_filesz, p_memsz, _ in self.phdrs:
            if p_type == 1:  # PT_LOAD
                loads.append((p_vaddr, p_offset, p_filesz, p_memsz, p_flags))
            elif p_type == 2:  # PT_DYNAMIC
                self.dynamic = (p_offset, p_filesz)
                self.dynamic_range = (p_vaddr, p_memsz)
            elif p_type == 0x6474E552:  # PT_GNU_RELRO
                self.relro = (p_vaddr, p_memsz)
        self.loads = loads
        # Covered: the first executable PT_LOAD and every non-writable one
        # after it in the table (indices into self.phdrs).
        load_indices = [i for i, p in enumerate(self.phdrs) if p[0] == 1]
        first_code = next((i for i in load_indices if self.phdrs[i][1] & 1), None)  # PF_X
        if first_code is None:
            raise ImageError("no executable segment")
        self.covered = [i for i in load_indices if i >= first_code and not self.phdrs[i][1] & 2]  # PF_W
        for i in self.covered:
            _, _, p_offset, p_vaddr, _, p_filesz, _, _ = self.phdrs[i]
            self.pieces.append((p_offset, p_filesz, p_vaddr))
        for vaddr, offset, filesz, _, flags in loads:
            if flags & 2:
                self.writable.append((offset, filesz))
        if not any(p[0] == 1 and p[2] == 0 and p[7] and p[5] >= e_phoff + 56 * e_phnum for p in self.phdrs):
            raise ImageError("no loaded segment maps the ELF header and program headers")
        if any(p[0] == 6 and p[2] != e_phoff for p in self.phdrs):  # PT_PHDR
            raise ImageError("PT_PHDR names another table than the one the ELF header does")
        self._check_elf_sections()
        self._check_elf_relocations()
        self.records = [("ELF header and program headers", self._elf_headers())]
        self.records += self._elf_covered_segments()
        self._cover_elf_relocated_data()
        self._cover_elf_dynamic_symbols()
        self.records += self.extra

    def _elf_hashed_segments(self):
        """The program headers that decide what is mapped and how, as
        src/platform/posix/module_image.cpp selects them: every one but
        PT_NULL and PT_NOTE, and of the PT_LOAD entries the executable ones,
        the non-writable ones from the first executable one on and the one
        holding the RELRO range."""
        hashed = []
        for i, phdr in enumerate(self.phdrs):
            p_type, p_flags, _, p_vaddr, _, _, p_memsz, _ = phdr
            if p_type in (0, 4):  # PT_NULL, PT_NOTE
                continue
            if p_type == 1 and not (i in self.covered or p_flags & 1 or (
                    self.relro is not None and p_vaddr <= self.relro[0] < p_vaddr + p_memsz)):
                continue
            hashed.append(phdr)
        # Every hashed field decides the order (p_paddr is not hashed).
        return sorted(hashed, key=lambda p: (p[0], p[3], p[1], p[2], p[5], p[6], p[7]))

    def _elf_headers(self):
        # The ELF header fields the loader reads and stripping leaves alone,
        # then the hashed program headers: type and flags, and the range
        # except for PT_DYNAMIC (covered entry by entry wherever it lies)
        # and PT_GNU_STACK (no range).
        # e_ident, e_type, e_machine, e_version, e_entry; e_flags, e_ehsize,
        # e_phentsize.
        out = [bytes(self.data[0:32]), bytes(self.data[48:56])]
        hashed = self._elf_hashed_segments()
        out.append(struct.pack("<I", len(hashed)))
        for p_type, p_flags, p_offset, p_vaddr, _, p_filesz, p_memsz, p_align in hashed:
            out.append(struct.pack("<II", p_type, p_flags))
            if p_type not in (2, 0x6474E551):  # PT_DYNAMIC, PT_GNU_STACK
                out.append(struct.pack("<QQQQQ", p_offset, p_vaddr, p_filesz, p_memsz, p_align))
        return b"".join(out)

    def _elf_covered_segments(self):
        # Each covered segment as mapped: whole pages, the rest of the last
        # page from the file (zeros past its end) or, past the file size,
        # zeros.
        records = []
        for i in self.covered:
            _, _, offset, vaddr, _, filesz, memsz, _ = self.phdrs[i]
            start = vaddr - vaddr % ELF_PAGE
            end = -(-(vaddr + memsz) // ELF_PAGE) * ELF_PAGE
            if memsz > filesz:
                mapped = self.data[offset - (vaddr - start):offset + filesz] + bytes(end - vaddr - filesz)
            else:
                mapped = self.data[offset - (vaddr - start):offset - (vaddr - start) + end - start]
                mapped += bytes(end - start - len(mapped))
            records.append(("segment at 0x%x, length 0x%x" % (start, end - start), bytes(mapped)))
        return records

    def covers_vaddr(self, start, length):
        return any(start < v + n and v < start + length for _, n, v in self.pieces)

    def _elf_offset(self, vaddr):
        for v, offset, filesz, _, _ in self.loads:
            if v <= vaddr < v + filesz:
                return offset + vaddr - v
        raise ImageError("address 0x%x is not in the file" % vaddr)

    def _elf_loaded_sections(self):
        """(type, address, size) of every section that is loaded (SHF_ALLOC)
        and not empty. Stripped files keep their section headers; a file
        without any yields none and is checked through its segments alone."""
        shoff, = struct.unpack_from("<Q", self.data, 0x28)
        shentsize, shnum = struct.unpack_from("<HH", self.data, 0x3A)
        for i in range(shnum if shoff else 0):
            sh_type, sh_flags, sh_addr, _, sh_size = struct.unpack_from("<IQQQQ", self.data, shoff + i * shentsize + 4)
            if sh_flags & 2 and sh_size:
                yield sh_type, sh_addr, sh_size

    def _check_elf_sections(self):
        allowed = {1, 7, 8, 14, 15}  # PROGBITS, NOTE, NOBITS, INIT_ARRAY, FINI_ARRAY
        for sh_type, sh_addr, sh_size in self._elf_loaded_sections():
            if self.covers_vaddr(sh_addr, sh_size) and sh_type not in allowed:
                raise ImageError("a covered segment holds a section of type %d at 0x%x (link with -z separate-code)"
                                 % (sh_type, sh_addr))

    def _check_elf_relocations(self):
        if self.dynamic is None:
            return
        tags = {}
        self.needed = []  # DT_NEEDED string offsets, in order
        self.dyn_entries = []
        offset, size = self.dynamic
        for pos in range(offset, offset + size, 16):
            tag, value = struct.unpack_from("<qQ", self.data, pos)
            if tag == 0:
                break
            tags[tag] = value
            self.dyn_entries.append((tag, value))
            if tag == 1:
                self.needed.append(value)
        if 22 in tags or (tags.get(30, 0) & 4):  # DT_TEXTREL, DF_TEXTREL
            raise ImageError("text relocations")
        self.dyn_tags = tags
        targets = []
        for table, size_tag, entry_size in ((7, 8, 24), (23, 2, 24 if tags.get(20) == 7 else 16), (17, 18, 16)):
            if table in tags:  # DT_RELA, DT_JMPREL, DT_REL
                start = self._elf_offset(tags[table])
                for pos in range(start, start + tags.get(size_tag, 0), entry_size):
                    targets.append(struct.unpack_from("<Q", self.data, pos)[0])
        if 36 in tags:  # DT_RELR
            start = self._elf_offset(tags[36])
            where = 0
            for pos in range(start, start + tags.get(35, 0), 8):
                entry = struct.unpack_from("<Q", self.data, pos)[0]
                if entry & 1 == 0:
                    targets.append(entry)
                    where = entry + 8
                else:
                    for bit in range(63):
                        if entry >> (bit + 1) & 1:
                            targets.append(where + bit * 8)
                    where += 63 * 8
        for target in targets:
            if self.covers_vaddr(target, 8):
                raise ImageError("a dynamic relocation patches covered address 0x%x" % target)

    def _file_bytes(self, vaddr, length):
        """The bytes the loader maps at vaddr before relocating: the file's,
        zeros past a segment's file size."""
        out = bytearray(length)
        for v, offset, filesz, memsz, _ in self.loads:
            start, end = max(vaddr, v), min(vaddr + length, v + filesz)
            if start < end:
                out[start - vaddr:end - vaddr] = self.data[offset + start - v:offset + end - v]
        return out

    def _cover_elf_relocated_data(self):
        # Tables of pointers (.data.rel.ro, .init_array, the GOT) lie in the
        # writable segment and get their values from the relocation tables.
        # Both are covered: the RELRO range with every relocated slot made
        # independent of the load address (R_X86_64_RELATIVE: its addend;
        # any other type: zeros), the dynamic section and the loader's own
        # GOT entries zeroed; then the relocation tables as they are.
        if self.relro is None or self.dynamic is None:
            return
        tags = self.dyn_tags
        if 36 in tags or 17 in tags:  # DT_RELR, DT_REL
            raise ImageError("only RELA relocations are supported")
        if 23 in tags and tags.get(20) != 7:  # DT_JMPREL with DT_PLTREL other than DT_RELA
            raise ImageError("only RELA PLT relocations are supported")
        start, length = self.relro
        relro = self._file_bytes(start, length)

        def zero(vaddr, size):
            lo, hi = max(vaddr, start), min(vaddr + size, start + length)
            if lo < hi:
                relro[lo - start:hi - start] = bytes(hi - lo)

        tables = []
        for name, table, size_tag in (("DT_RELA", 7, 8), ("DT_JMPREL", 23, 2)):  # with DT_RELASZ, DT_PLTRELSZ
            if table in tags and tags.get(size_tag, 0):
                tables.append((name, bytes(self._file_bytes(tags[table], tags[size_tag]))))
        for _, raw in tables:
            for pos in range(0, len(raw) - 23, 24):
                r_offset, r_info, r_addend = struct.unpack_from("<QQq", raw, pos)
                kind = r_info & 0xFFFFFFFF
                if kind == 5:  # R_X86_64_COPY (executables): the symbol's bytes, copied in at load
                    symbol = self._file_bytes(tags[6] + 24 * (r_info >> 32), 24)
                    zero(r_offset, struct.unpack_from("<Q", symbol, 16)[0])
                elif start <= r_offset and r_offset + 8 <= start + length:
                    value = struct.pack("<q", r_addend) if kind == 8 else bytes(8)
                    relro[r_offset - start:r_offset - start + 8] = value
        # The dynamic section, covered entry by entry: where it lies now, and
        # where the linker put it (the runtime takes that from _DYNAMIC, the
        # first word of the GOT here) up to the GOT, which a tool that moves
        # the section fills with its own bytes.
        zero(*self.dynamic_range)
        if 3 in tags:  # DT_PLTGOT: the loader writes its first three entries
            linked = struct.unpack("<Q", self._file_bytes(tags[3], 8))[0]
            if tags[3] > linked:
                self._check_only_dynamic(linked, tags[3])
                zero(linked, tags[3] - linked)
            zero(tags[3], 24)
        self.extra = [("RELRO range", bytes(relro))]
        self.extra += [("relocation table %s" % name, raw) for name, raw in tables]

    def _elf_mapped(self, vaddr, length):
        return any(v <= vaddr and vaddr - v <= memsz and length <= memsz - (vaddr - v)
                   for v, _, _, memsz, _ in self.loads)

    def _elf_mapped_bytes(self, vaddr, length):
        if not self._elf_mapped(vaddr, length):
            raise ImageError("a dynamic table at 0x%x runs outside the loaded segments" % vaddr)
        return bytes(self._file_bytes(vaddr, length))

    def _elf_symbol_count(self):
        # The symbols the loader can reach: through the hash tables, and
        # through the relocations.
        tags = self.dyn_tags
        count = 0
        if 4 in tags:  # DT_HASH: nchain
            count = struct.unpack("<II", self._elf_mapped_bytes(tags[4], 8))[1]
        if 0x6FFFFEF5 in tags:  # DT_GNU_HASH
            start = tags[0x6FFFFEF5]
            buckets, offset, bloom_words, _ = struct.unpack("<IIII", self._elf_mapped_bytes(start, 16))
            bucket_at = start + 16 + 8 * bloom_words
            last = max(struct.unpack("<%dI" % buckets, self._elf_mapped_bytes(bucket_at, 4 * buckets)), default=0)
            reach = offset
            if last >= offset:
                chain_at = bucket_at + 4 * buckets
                while not struct.unpack("<I", self._elf_mapped_bytes(chain_at + 4 * (last - offset), 4))[0] & 1:
                    last += 1
                reach = last + 1
            count = max(count, reach)
        for table, size_tag in ((7, 8), (23, 2)):  # DT_RELA/DT_RELASZ, DT_JMPREL/DT_PLTRELSZ
            if table in tags and tags.get(size_tag, 0):
                raw = self._file_bytes(tags[table], tags[size_tag])
                for pos in range(0, len(raw) - 23, 24):
                    count = max(count, (struct.unpack_from("<Q", raw, pos + 8)[0] >> 32) + 1)
        return count

    def _cover_elf_dynamic_symbols(self):
        # The loader binds the code through the dynamic symbols: each is
        # covered by content, as src/platform/posix/module_image.cpp reads
        # it: the name, st_info, st_other, the section only as undefined (0),
        # defined (1) or a special index, value, size and, with
        # .gnu.version, the version by name with the file that must provide
        # it; then the DT_NEEDED names and the entries that decide which code
        # runs at load and unload. Offsets into .dynstr and section
        # numbers are left out: rewriting the run path may change them.
        if self.dynamic is None:
            return
        tags = self.dyn_tags
        if 6 not in tags or 5 not in tags:  # DT_SYMTAB, DT_STRTAB
            raise ImageError("no dynamic symbol or string table")
        strings = self._elf_mapped_bytes(tags[5], tags.get(10, 0))  # DT_STRSZ

        def string(offset):
            end = strings.find(b"\0", offset)
            if offset >= len(strings) or end < 0:
                raise ImageError("a dynamic string runs outside .dynstr")
            return strings[offset:end + 1]

        versions = {}  # index: version name and providing file, each NUL-terminated
        at = tags.get(0x6FFFFFFC)  # DT_VERDEF
        for _ in range(tags.get(0x6FFFFFFD, 0) if at is not None else 0):  # DT_VERDEFNUM
            _, _, index, _, _, aux, next_ = struct.unpack("<HHHHIII", self._elf_mapped_bytes(at, 20))
            name = struct.unpack("<II", self._elf_mapped_bytes(at + aux, 8))[0]
            versions.setdefault(index & 0x7FFF, string(name) + b"\0")
            if not next_:
                break
            at += next_
        at = tags.get(0x6FFFFFFE)  # DT_VERNEED
        for _ in range(tags.get(0x6FFFFFFF, 0) if at is not None else 0):  # DT_VERNEEDNUM
            _, aux_count, file_name, aux, next_ = struct.unpack("<HHIII", self._elf_mapped_bytes(at, 16))
            aux_at = at + aux
            for _ in range(aux_count):
                _, _, other, name, aux_next = struct.unpack("<IHHII", self._elf_mapped_bytes(aux_at, 16))
                versions.setdefault(other & 0x7FFF, string(name) + string(file_name))
                if not aux_next:
                    break
                aux_at += aux_next
            if not next_:
                break
            at += next_

        count = self._elf_symbol_count()
        symbols = self._elf_mapped_bytes(tags[6], 24 * count)
        version_of = None
        if 0x6FFFFFF0 in tags:  # DT_VERSYM
            version_of = struct.unpack("<%dH" % count, self._elf_mapped_bytes(tags[0x6FFFFFF0], 2 * count))
        out = [struct.pack("<Q", count)]
        for i in range(count):
            name, info, other, section, value, size = struct.unpack_from("<IBBHQQ", symbols, 24 * i)
            kind = 0 if section == 0 else 1 if section < 0xFF00 else section
            out.append(string(name) + struct.pack("<BBHQQ", info, other, kind, value, size))
            if version_of is not None:
                entry = version_of[i]
                index = entry & 0x7FFF
                out.append(struct.pack("<H", (entry & 0x8000) | min(index, 2)))
                if index >= 2:
                    if index not in versions:
                        raise ImageError("symbol %d has an undefined version %d" % (i, index))
                    out.append(versions[index])
        # Every dynamic entry up to the first DT_NULL, in order: tag and
        # value, a string's value as the string. Left out, as in the runtime:
        # the run path (DT_RPATH, DT_RUNPATH), where the tables covered by
        # content lie (DT_STRTAB, DT_STRSZ, DT_SYMTAB, DT_HASH, DT_GNU_HASH,
        # DT_VERSYM, DT_VERDEF, DT_VERNEED) and DT_DEBUG, which the loader
        # writes.
        for tag, value in self.dyn_entries:
            if tag in ELF_DYNAMIC_UNCOVERED:
                continue
            if tag in ELF_DYNAMIC_STRINGS:
                out.append(struct.pack("<q", tag) + string(value))
            else:
                out.append(struct.pack("<qQ", tag, value))
        self.extra.append(("dynamic symbols and entries", b"".join(out)))

    def _check_only_dynamic(self, start, end):
        # What the runtime leaves out of the RELRO range as the linked
        # dynamic section must be that section alone.
        for sh_type, sh_addr, sh_size in self._elf_loaded_sections():
            if sh_addr < end and start < sh_addr + sh_size and sh_type != 6:  # SHT_DYNAMIC
                raise ImageError("a section other than .dynamic lies between _DYNAMIC and the GOT")

    # ----------------------------------------------------------------- PE
    def _parse_pe(self):
        d = self.data
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ImageError("no PE signature")
        _, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", d, pe + 4)
        optional = pe + 24
        if struct.unpack_from("<H", d, optional)[0] != 0x20B:
            raise ImageError("only PE32+ is supported")
        if optional_size != PE_OPTIONAL_SIZE or struct.unpack_from("<I", d, optional + 108)[0] != 16:
            raise ImageError("the optional header is not the PE32+ one with 16 data directories")
        self.image_base = struct.unpack_from("<Q", d, optional + 24)[0]
        self.directories = [struct.unpack_from("<II", d, optional + 112 + 8 * i) for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, va, raw_size, raw_offset, _, _, _, _, characteristics = struct.unpack_from(
                "<8sIIIIIIHHI", d, table + 40 * i)
            self.sections.append((va, vsize, raw_offset, raw_size, characteristics, name.rstrip(b"\0")))
        self.sections_by_index = list(self.sections)
        self.sections.sort()
        header = self._pe_header(pe, table)
        for va, vsize, raw_offset, raw_size, characteristics, name in self.sections:
            length = vsize or raw_size
            if pe_section_covered(characteristics, name):
                in_file = min(length, raw_size)
                self.pieces.append((raw_offset, in_file, va))
                if length > in_file:
                    self.pieces.append((None, length - in_file, va + in_file))
            elif characteristics & 0x80000040 == 0x80000040:  # MEM_WRITE, initialised data
                self.writable.append((raw_offset, min(length, raw_size)))
        spots = self._check_pe_relocations(*self.directories[5]) if self.directories[5][1] else []
        self._check_pe_pseudo_relocations()
        self._check_pe_imports()
        self._check_pe_tls()
        self.chunks = [header] + self._pe_covered_sections(spots)
        if self.directories[5][1]:
            self.chunks.append(self.pe_loaded(*self.directories[5]))

    def _pe_header(self, pe, table):
        """The header fields the loader reads and leaves as the file has them:
        the file header and optional header with the fields that stripping,
        signing or the loader change zeroed, then the table entries of the
        sections that are not discardable, without their file layout."""
        coff = bytearray(self.data[pe + 4:pe + 24])
        coff[2:4] = bytes(2)  # NumberOfSections (strip drops the debug sections)
        coff[4:16] = bytes(12)  # TimeDateStamp, PointerToSymbolTable, NumberOfSymbols
        characteristics = struct.unpack_from("<H", coff, 18)[0]
        struct.pack_into("<H", coff, 18, characteristics & ~PE_STRIPPED_FLAGS)
        optional = bytearray(self.data[pe + 24:pe + 24 + PE_OPTIONAL_SIZE])
        optional[24:32] = bytes(8)  # ImageBase: Windows writes the load address there
        optional[56:68] = bytes(12)  # SizeOfImage, SizeOfHeaders, CheckSum
        optional[144:152] = bytes(8)  # the certificate directory, a file range signing adds
        out = coff + optional
        for i in range(len(self.sections_by_index)):
            entry = bytearray(self.data[table + 40 * i:table + 40 * i + 40])
            if not struct.unpack_from("<I", entry, 36)[0] & 0x02000000:  # not MEM_DISCARDABLE
                entry[20:36] = bytes(16)  # PointerToRawData and the object-file fields
                out += entry
        return bytes(out)

    def pe_loaded(self, rva, length):
        """The bytes the loader maps at rva: the file's, zeros past a section's raw data."""
        out = bytearray(length)
        for va, vsize, raw_offset, raw_size, _, _ in self.sections:
            start, end = max(rva, va), min(rva + length, va + min(vsize or raw_size, raw_size))
            if start < end:
                out[start - rva:end - rva] = self.data[raw_offset + start - va:raw_offset + end - va]
        return out

    def _pe_covered_sections(self, spots):
        """Each covered section as loaded, every spot a base relocation names
        holding its value minus the preferred base (what the runtime computes
        with the load address), the import address table zeroed."""
        chunks = []
        iat, iat_size = self.directories[12]
        for va, vsize, _, raw_size, characteristics, name in self.sections:
            if not pe_section_covered(characteristics, name):
                continue
            length = vsize or raw_size
            loaded = self.pe_loaded(va, length)
            for width, spot in spots:
                if spot + width <= va or spot >= va + length:
                    continue
                value = struct.unpack_from("<Q" if width == 8 else "<I", self.pe_loaded(spot, width))[0]
                value = (value - self.image_base) % (1 << (8 * width))
                for k, byte in enumerate(value.to_bytes(width, "little")):
                    if va <= spot + k < va + length:
                        loaded[spot + k - va] = byte
            start, end = max(iat, va), min(iat + iat_size, va + length)
            if start < end:
                loaded[start - va:end - va] = bytes(end - start)
            chunks.append(bytes(loaded))
        return chunks

    def _covers_rva_all(self, rva, length):
        return any(v <= rva and rva + length <= v + n for _, n, v in self.pieces)

    def _check_pe_imports(self):
        # The loader takes the DLL and function names from the import
        # descriptors and their lookup tables, and writes only the address
        # tables: everything but the address table must be covered.
        rva, size = self.directories[1]
        iat, iat_size = self.directories[12]

        def check(start, length, what):
            if not self._covers_rva_all(start, length) or (start < iat + iat_size and iat < start + length):
                raise ImageError("the import %s at RVA 0x%x is not covered" % (what, start))

        def string(start):
            offset = self.pe_offset(start)
            check(start, self.data.index(b"\0", offset) - offset + 1, "name")

        for at in range(rva, rva + size, 20) if size else ():
            check(at, 20, "descriptor")
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.pe_loaded(at, 20))
            if not thunks:
                break
            if not lookup:
                raise ImageError("an import descriptor without a lookup table")
            string(name)
            while True:
                check(lookup, 8, "lookup table")
                entry = struct.unpack_from("<Q", self.pe_loaded(lookup, 8))[0]
                if entry == 0:
                    break
                if not entry >> 63:
                    check(entry & 0x7FFFFFFF, 2, "hint")
                    string((entry & 0x7FFFFFFF) + 2)
                lookup += 8
        for index in (11, 13):  # bound and delayed imports: the loader writes into both
            if self.directories[index][1]:
                raise ImageError("bound or delayed imports are not supported")

    def _check_pe_tls(self):
        # The loader calls the TLS callbacks and copies the TLS template:
        # both must be covered.
        rva, size = self.directories[9]
        if not size:
            return
        if not self._covers_rva_all(rva, 40):
            raise ImageError("the TLS directory is not covered")
        start, end, _, callbacks = struct.unpack_from("<QQQQ", self.pe_loaded(rva, 32))
        if end > start and not self._covers_rva_all(start - self.image_base, end - start):
            raise ImageError("the TLS template is not covered")
        at = callbacks - self.image_base
        while callbacks:
            if not self._covers_rva_all(at, 8):
                raise ImageError("the TLS callback list at RVA 0x%x is not covered" % at)
            if struct.unpack_from("<Q", self.pe_loaded(at, 8))[0] == 0:
                break
            at += 8

    def pe_offset(self, rva):
        for va, vsize, raw_offset, raw_size, _, _ in self.sections:
            if va <= rva < va + min(vsize or raw_size, raw_size):
                return raw_offset + rva - va
        raise ImageError("RVA 0x%x is not in the file" % rva)

    def _check_pe_relocations(self, rva, size):
        """(width, RVA) of every spot the base relocations name; refuses
        kinds other than DIR64 and HIGHLOW in covered sections and spots
        that cross a covered section's end."""
        table = self.pe_loaded(rva, size)
        covered = [(va, vsize or raw_size) for va, vsize, _, raw_size, characteristics, name in self.sections
                   if pe_section_covered(characteristics, name)]
        spots = []
        pos = 0
        while pos + 8 <= size:
            page, block_size = struct.unpack_from("<II", table, pos)
            if block_size < 8 or block_size > size - pos:
                raise ImageError("a malformed base relocation block at RVA 0x%x" % (rva + pos))
            for entry_pos in range(pos + 8, pos + block_size - 1, 2):
                entry = struct.unpack_from("<H", table, entry_pos)[0]
                kind, target = entry >> 12, page + (entry & 0xFFF)
                if kind == 0:  # padding
                    continue
                width = {3: 4, 10: 8}.get(kind)
                if width is None:
                    if self.covers_vaddr(target, 8):
                        raise ImageError("relocation type %d at covered RVA 0x%x" % (kind, target))
                    continue
                for va, length in covered:
                    if target < va + length and va < target + width and not va <= target <= va + length - width:
                        raise ImageError("a relocation crosses the end of a covered section at RVA 0x%x" % target)
                spots.append((width, target))
            pos += block_size
        return spots

    def pe_symbols(self):
        """RVA of every symbol in the COFF symbol table that a section
        defines, by name; empty for a stripped file."""
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        symbols, count = struct.unpack_from("<II", self.data, pe + 12)
        if not symbols:
            return {}
        strings = symbols + 18 * count
        found = {}
        index = 0
        while index < count:
            raw, value, section, _, _, aux = struct.unpack_from("<8sIhHBB", self.data, symbols + 18 * index)
            if raw[:4] == b"\0\0\0\0":
                start = strings + struct.unpack_from("<I", raw, 4)[0]
                name = bytes(self.data[start:self.data.index(b"\0", start)])
            else:
                name = raw.rstrip(b"\0")
            if section > 0:
                found[name] = self.sections_by_index[section - 1][0] + value
            index += 1 + aux
        return found

    def _check_pe_pseudo_relocations(self):
        # MinGW's start-up code patches the spots its pseudo relocations name
        # (data auto-imported from other DLLs). Those must not be covered. The
        # list is found through the symbol table, which the build's file has.
        symbols = self.pe_symbols()
        found = {name: symbols[name] for name in (b"__RUNTIME_PSEUDO_RELOC_LIST__",
                                                  b"__RUNTIME_PSEUDO_RELOC_LIST_END__") if name in symbols}
        if len(found) != 2:
            return
        start, end = found[b"__RUNTIME_PSEUDO_RELOC_LIST__"], found[b"__RUNTIME_PSEUDO_RELOC_LIST_END__"]
        if end - start < 12:
            return
        offset = self.pe_offset(start)
        header = struct.unpack_from("<III", self.data, offset)
        if header == (0, 0, 1):  # version 2: (symbol, target, flags) after the header
            targets = [struct.unpack_from("<III", self.data, offset + pos)[1] for pos in range(12, end - start, 12)]
        else:  # version 1: (addend, target)
            targets = [struct.unpack_from("<II", self.data, offset + pos)[1] for pos in range(0, end - start, 8)]
        for target in targets:
            if self.covers_vaddr(target, 8):
                raise ImageError("a runtime pseudo relocation patches covered RVA 0x%x (auto-imported data)" % target)

    # ------------------------------------------------------------- common
    def covered_records(self):
        """(label, bytes) of every covered chunk, in the order hashed."""
        if self.chunks is not None:  # PE: normalised copies
            return [("PE chunk %d" % i, chunk) for i, chunk in enumerate(self.chunks)]
        return self.records

    def covered_bytes(self):
        for _, chunk in self.covered_records():
            yield chunk

    def mac(self):
        state = hmac.new(KEY, digestmod=hashlib.sha256)
        for chunk in self.covered_bytes():
            state.update(chunk)
        return state.digest()

    def slot_offset(self):
        """File offset of the MAC: right after the one tag in writable data."""
        found = []
        for offset, length in self.writable:
            region = self.data[offset:offset + length]
            at = region.find(TAG)
            while at >= 0:
                found.append(offset + at + len(TAG))
                at = region.find(TAG, at + 1)
        if len(found) != 1:
            raise ImageError("expected one value slot in writable data, found %d" % len(found))
        return found[0]


def pe_section_covered(characteristics, name):
    # MEM_READ, not MEM_WRITE, not MEM_DISCARDABLE; code or initialised data.
    # Or one of the writable sections only the loader writes to.
    return (characteristics & 0x40000000 and not characteristics & 0x80000000
            and not characteristics & 0x02000000 and characteristics & 0x60) or name in PE_WRITABLE_COVERED


def main(argv):
    mode = "write"
    if len(argv) == 3 and argv[1] in ("--verify", "--print"):
        mode, path = argv[1][2:], argv[2]
    elif len(argv) == 2:
        path = argv[1]
    else:
        sys.stderr.write(__doc__)
        return 2
    with open(path, "rb") as f:
        data = bytearray(f.read())
    try:
        image = Image(data)
        mac = image.mac()
        slot = image.slot_offset()
    except ImageError as error:
        sys.stderr.write("%s: %s\n" % (path, error))
        return 1
    if mode == "print":
        if image.chunks is None:
            for label, chunk in image.covered_records():
                print("%s: 0x%x bytes" % (label, len(chunk)))
        else:
            for offset, length, address in image.pieces:
                print("address 0x%x length 0x%x file %s" % (address, length, "zeros" if offset is None else hex(offset)))
            print("header fields, length 0x%x" % len(image.chunks[0]))
            if image.directories[5][1]:
                print("base relocation table, length 0x%x" % len(image.chunks[-1]))
            print("covered bytes 0x%x" % sum(len(chunk) for chunk in image.chunks))
        print("slot at file offset 0x%x" % slot)
        print("mac %s" % mac.hex())
        return 0
    if mode == "verify":
        return 0 if hmac.compare_digest(bytes(data[slot:slot + MAC_LENGTH]), mac) else 1
    if data[slot:slot + MAC_LENGTH] != mac:
        with open(path, "r+b") as f:
            f.seek(slot)
            f.write(mac)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
