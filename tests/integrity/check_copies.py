#!/usr/bin/env python3
"""Loads altered copies of the built library, each in a process of its own
(the probe), and checks what a host sees: "1 0" for a ready library, "0
50100" for one its integrity check disabled.

  check_copies.py CASE --library FILE --probe FILE --tool FILE --build-dir DIR --work DIR --cmake FILE --strip FILE
                  [--emulator FILE] [--linked-probe FILE]

CASE is one of the names in CASES. The library is an ELF shared object or a
PE DLL; --emulator runs the probe (wine for the DLL's probe).
"""
import argparse
import ctypes
import glob
import importlib
import os
import shutil
import struct
import subprocess
import sys

READY = "1 0"
DISABLED = "0 50100"
# An export no known-answer test runs, and a constant none reads.
UNTESTED_EXPORT = b"cryptoImpl_rsa_releasePublicKey"
UNREAD_CONSTANT = b"Message signature verification failed."


def load_tool(path):
    """The build step's own parser and MAC, imported from its file."""
    sys.dont_write_bytecode = True  # nothing written into the source tree
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    return importlib.import_module(os.path.splitext(os.path.basename(path))[0])


def sections(data):
    """(name, type, address, file offset, size, link) of every section."""
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQI", data, shoff + i * shentsize) for i in range(shnum)]
    names = headers[shstrndx][4]
    result = []
    for name, kind, _, address, offset, size, link in headers:
        end = data.index(b"\0", names + name)
        result.append((bytes(data[names + name:end]), kind, address, offset, size, link))
    return result


def section(data, wanted):
    return next(s for s in sections(data) if s[0] == wanted)


def is_pe(data):
    return data[:2] == b"MZ"


def pe_sections(data):
    """(name, address, size in memory, file offset, size in file) of every PE section."""
    pe, = struct.unpack_from("<I", data, 0x3C)
    count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    table = pe + 24 + optional_size
    result = []
    for i in range(count):
        name, vsize, va, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
        result.append((name.rstrip(b"\0"), va, vsize, raw_offset, raw_size))
    return result


def pe_offset(data, rva):
    for _, va, vsize, raw_offset, raw_size in pe_sections(data):
        if va <= rva < va + min(vsize, raw_size):
            return raw_offset + rva - va
    raise AssertionError("RVA 0x%x is not in the file" % rva)


def pe_export_offset(data, symbol):
    """File offset of an exported function, through the export directory."""
    pe, = struct.unpack_from("<I", data, 0x3C)
    directory, _ = struct.unpack_from("<II", data, pe + 24 + 112)
    table = pe_offset(data, directory)
    _, _, _, _, _, _, _, names, functions, name_pointers, ordinals = struct.unpack_from("<IIHHIIIIIII", data, table)
    for i in range(names):
        name = pe_offset(data, struct.unpack_from("<I", data, pe_offset(data, name_pointers) + 4 * i)[0])
        if data[name:name + len(symbol) + 1] == symbol + b"\0":
            ordinal, = struct.unpack_from("<H", data, pe_offset(data, ordinals) + 2 * i)
            rva, = struct.unpack_from("<I", data, pe_offset(data, functions) + 4 * ordinal)
            return pe_offset(data, rva)
    raise AssertionError("no export %s" % symbol)


def export_offset(data, symbol):
    """File offset of an exported function, through .dynsym."""
    all_sections = sections(data)
    _, _, _, offset, size, link = next(s for s in all_sections if s[1] == 11)  # SHT_DYNSYM
    strings = all_sections[link][3]
    text = section(data, b".text")
    for pos in range(offset, offset + size, 24):
        name, _, _, _, value, _ = struct.unpack_from("<IBBHQQ", data, pos)
        if data[strings + name:strings + name + len(symbol) + 1] == symbol + b"\0":
            assert text[2] <= value < text[2] + text[4]
            return text[3] + value - text[2]
    raise AssertionError("no export %s" % symbol)


def flip(path, offset):
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)[0]
        f.seek(offset)
        f.write(bytes([byte ^ 0x01]))


def probe_lines(args, *paths):
    command = ([args.emulator] if args.emulator else []) + [args.probe, *paths]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("the probe failed on %s: %s" % (paths, result.stderr))
    return result.stdout.strip().splitlines()


def probe(args, path):
    return probe_lines(args, path)[0].strip()


def pristine_first(args, copy):
    """A pristine copy of the library, to load ahead of the copy under test
    so that it takes the preferred base."""
    first = os.path.join(args.work, "first-" + os.path.basename(copy))
    shutil.copyfile(args.library, first)
    return first


def case_untouched(args, copy, tool):
    return READY


def case_stripped(args, copy, tool):
    subprocess.run([args.strip, "--strip-unneeded", copy], check=True)
    return READY


def case_installed_stripped(args, copy, tool):
    prefix = os.path.join(args.work, "prefix")
    subprocess.run([args.cmake, "--install", args.build_dir, "--prefix", prefix, "--strip"], check=True,
                   stdout=subprocess.DEVNULL)
    installed = glob.glob(os.path.join(prefix, "**", os.path.basename(args.library)), recursive=True)
    assert len(installed) == 1, installed
    with open(args.library, "rb") as original, open(installed[0], "rb") as stripped:
        assert original.read() != stripped.read(), "the install did not strip"
    shutil.copyfile(installed[0], copy)
    return READY


def case_run_path_rewritten(args, copy, tool):
    # A run path given to the copy, then rewritten in place by CMake as an
    # install rewrites the run path the build gave: .dynamic and .dynstr
    # both change.
    old = "/opt/tessarine/build/run/path"
    subprocess.run(["patchelf", "--set-rpath", old, copy], check=True)
    script = os.path.join(args.work, "rpath.cmake")
    with open(script, "w") as f:
        f.write('file(RPATH_CHANGE FILE "%s" OLD_RPATH "%s" NEW_RPATH "/opt/t")\n' % (copy, old))
    subprocess.run([args.cmake, "-P", script], check=True)
    readelf = subprocess.run(["readelf", "-d", copy], capture_output=True, text=True, check=True).stdout
    assert "Library runpath: [/opt/t]" in readelf, readelf
    return READY


def case_relocated(args, copy, tool):
    # A second copy loaded beside the first cannot have the preferred base,
    # so the loader relocates it; the check must take that back out. (PE
    # only: an ELF shared object has no preferred base.)
    with open(copy, "rb") as f:
        preferred = tool.Image(bytearray(f.read())).image_base
    first = pristine_first(args, copy)
    lines = probe_lines(args, first, copy)
    base = int(lines[1].split()[1], 16)
    assert base != preferred, "the second copy loaded at its preferred base 0x%x" % preferred
    return lines[0].strip()


def case_code_byte(args, copy, tool):
    with open(copy, "rb") as f:
        data = f.read()
    offset = pe_export_offset(data, UNTESTED_EXPORT) if is_pe(data) else export_offset(data, UNTESTED_EXPORT)
    flip(copy, offset)
    return DISABLED


def case_constant_byte(args, copy, tool):
    with open(copy, "rb") as f:
        data = f.read()
    if is_pe(data):
        _, _, _, start, size = next(s for s in pe_sections(data) if s[0] == b".rdata")
    else:
        _, _, _, start, size, _ = section(data, b".rodata")
    at = data.find(UNREAD_CONSTANT, start, start + size)
    assert at >= 0 and data.find(UNREAD_CONSTANT, at + 1) < 0
    flip(copy, at + 8)
    return DISABLED


def case_relocation_addend(args, copy, tool):
    # A relocation that points a constant table's pointer elsewhere (as an
    # edit that skipped the known-answer tests would) changes no code and
    # no read-only byte, only the loaded table: ELF only, where relocated
    # tables lie outside the read-only segments.
    with open(copy, "rb") as f:
        data = bytearray(f.read())
    _, _, _, rela_offset, rela_size, _ = section(data, b".rela.dyn")
    _, _, table, _, table_size, _ = section(data, b".data.rel.ro")
    for pos in range(rela_offset, rela_offset + rela_size, 24):
        r_offset, r_info, r_addend = struct.unpack_from("<QQq", data, pos)
        if r_info & 0xFFFFFFFF == 8 and table <= r_offset < table + table_size:  # R_X86_64_RELATIVE
            struct.pack_into("<q", data, pos + 16, r_addend + 16)
            break
    else:
        raise AssertionError("no relative relocation into .data.rel.ro")
    with open(copy, "wb") as f:
        f.write(data)
    return DISABLED


def case_value_byte(args, copy, tool):
    with open(copy, "rb") as f:
        slot = tool.Image(bytearray(f.read())).slot_offset()
    flip(copy, slot + 31)
    return DISABLED


def case_value_rewritten(args, copy, tool):
    # The build step on a file whose slot was cleared gives the built file
    # back byte for byte: it writes the same value and nothing else.
    with open(copy, "rb") as f:
        data = bytearray(f.read())
    slot = tool.Image(data).slot_offset()
    data[slot:slot + tool.MAC_LENGTH] = bytes(tool.MAC_LENGTH)
    with open(copy, "wb") as f:
        f.write(data)
    assert probe(args, copy) == DISABLED
    subprocess.run([sys.executable, args.tool, copy], check=True)
    with open(args.library, "rb") as original, open(copy, "rb") as rewritten:
        assert original.read() == rewritten.read(), "the rewritten file differs from the built one"
    return READY


# ---------------------------------------------------------------- PE rows
# Edits of what the Windows loader binds the DLL with, each written with the
# build step's parser. Each copy is also stamped anew, as a deliberate
# re-stamp would: that copy starts ready, so the edit itself stops nothing
# and only the check stops the copy.

def pe_image(path, tool):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    return data, tool.Image(data)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def pe_header_offset(data):
    return struct.unpack_from("<I", data, 0x3C)[0]


def restamped_starts_ready(args, copy, *loaded_before):
    restamped = os.path.join(args.work, "restamped-" + os.path.basename(copy))
    shutil.copyfile(copy, restamped)
    subprocess.run([sys.executable, args.tool, restamped], check=True)
    seen = probe_lines(args, *loaded_before, restamped)[0].strip()
    assert seen == READY, "stamped anew, the edited copy starts '%s'" % seen


def pe_exports(data, image):
    """Export name -> index in the export address table, and that table's file offset."""
    rva, _ = image.directories[0]
    (_, _, _, _, _, _, functions_count, names_count, functions, name_pointers,
     ordinals) = struct.unpack_from("<IIHHIIIIIII", data, image.pe_offset(rva))
    indices = {}
    for i in range(names_count):
        name = image.pe_offset(struct.unpack_from("<I", data, image.pe_offset(name_pointers) + 4 * i)[0])
        indices[bytes(data[name:data.index(b"\0", name)])] = struct.unpack_from(
            "<H", data, image.pe_offset(ordinals) + 2 * i)[0]
    return indices, image.pe_offset(functions), functions_count


def case_pe_forged_exports(args, copy, tool):
    # A forged export directory in the header's slack whose address table
    # sends cryptoImpl_rsa_verify to cryptoImpl_rsa_releasePublicKey: every
    # signature would verify (and the key be released). The export
    # directory entry then points at the forgery.
    data, image = pe_image(copy, tool)
    pe = pe_header_offset(data)
    rva, size = image.directories[0]
    indices, functions, count = pe_exports(data, image)
    forged = (pe + 24 + 240 + 40 * len(image.sections) + 15) & ~15
    headers_size = struct.unpack_from("<I", data, pe + 24 + 60)[0]
    assert forged + 40 + 4 * count <= headers_size and not any(data[forged:forged + 40 + 4 * count]), \
        "no room for an export directory in the header"
    table = bytearray(data[functions:functions + 4 * count])
    verify, release = indices[b"cryptoImpl_rsa_verify"], indices[b"cryptoImpl_rsa_releasePublicKey"]
    table[4 * verify:4 * verify + 4] = table[4 * release:4 * release + 4]
    directory = bytearray(data[image.pe_offset(rva):image.pe_offset(rva) + 40])
    struct.pack_into("<I", directory, 28, forged + 40)  # AddressOfFunctions (headers: RVA = file offset)
    data[forged:forged + 40] = directory
    data[forged + 40:forged + 40 + 4 * count] = table
    struct.pack_into("<II", data, pe + 24 + 112, forged, size)
    write(copy, data)
    restamped_starts_ready(args, copy)
    return DISABLED


def case_pe_import_redirect(args, copy, tool):
    # msvcrt's memcmp imported as strncmp, which takes the same arguments
    # but stops at the first zero byte: every comparison the module makes
    # through it (known-answer results among them) would pass buffers that
    # differ after a zero. The name is rewritten in its hint/name entry.
    data, image = pe_image(copy, tool)
    old, new = b"memcmp\0", b"strncmp\0"
    rva, size = image.directories[1]
    hint_names = []
    for at in range(rva, rva + size, 20):
        lookup, _, _, _, thunks = struct.unpack_from("<IIIII", image.pe_loaded(at, 20))
        if not thunks:
            break
        while struct.unpack_from("<Q", image.pe_loaded(lookup, 8))[0]:
            entry = struct.unpack_from("<Q", image.pe_loaded(lookup, 8))[0]
            if not entry >> 63:
                hint_names.append(image.pe_offset(entry + 2))
            lookup += 8
    at = next(offset for offset in hint_names if data[offset:offset + len(old)] == old)
    assert len(new) <= (len(old) + 1) & ~1, "no room for the new name"
    data[at:at + len(new)] = new
    write(copy, data)
    restamped_starts_ready(args, copy)
    return DISABLED


def case_pe_added_relocation(args, copy, tool):
    # A base relocation added over 8 bytes of a constant text in .rdata:
    # loaded away from its preferred base, as with address randomisation,
    # the text changes. A second copy loaded first takes the preferred base.
    data, image = pe_image(copy, tool)
    pe = pe_header_offset(data)
    _, va, _, start, size = next(s for s in pe_sections(data) if s[0] == b".rdata")
    at = data.find(UNREAD_CONSTANT, start, start + size)
    assert at >= 0
    target = va + at - start
    rva, length = image.directories[5]
    index, reloc = next((i, s) for i, s in enumerate(image.sections_by_index) if s[0] <= rva < s[0] + max(s[1], 1))
    block = struct.pack("<IIHH", target & ~0xFFF, 12, 0xA000 | (target & 0xFFF), 0)  # DIR64, then padding
    assert rva + length + len(block) <= reloc[0] + reloc[3], "no room to add a relocation block"
    end = reloc[2] + rva + length - reloc[0]
    data[end:end + len(block)] = block
    struct.pack_into("<I", data, pe + 24 + 112 + 8 * 5 + 4, length + len(block))
    table = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0] + 40 * index
    struct.pack_into("<I", data, table + 8, max(reloc[1], rva + length + len(block) - reloc[0]))  # VirtualSize
    write(copy, data)
    first = pristine_first(args, copy)
    restamped_starts_ready(args, copy, first)
    lines = probe_lines(args, first, copy)
    assert int(lines[1].split()[1], 16) != image.image_base, "the copy loaded at its preferred base"
    return lines[0].strip()


def case_pe_call_table(args, copy, tool):
    # The CNG draw entry of the default call table pointed at the CryptoAPI
    # draw wrapper: called with a CNG handle it fails and returns FALSE,
    # which reads as STATUS_SUCCESS with the buffer left as it was.
    data, image = pe_image(copy, tool)
    symbols = image.pe_symbols()
    table = symbols[b"_ZN8platform16kSystemRandomApiE"]
    wrapper = next(rva for name, rva in symbols.items() if b"systemCryptGenRandom" in name)
    entry = image.pe_offset(table + 8)  # genRandom
    assert struct.unpack_from("<Q", data, entry)[0] - image.image_base == next(
        rva for name, rva in symbols.items() if b"systemGenRandom" in name)
    struct.pack_into("<Q", data, entry, image.image_base + wrapper)
    write(copy, data)
    restamped_starts_ready(args, copy)
    return DISABLED


def case_pe_tls_callback(args, copy, tool):
    # A further TLS callback, cryptoImpl_shutdown: the loader would call it
    # on every thread a host starts, shutting the library down under it.
    # The copy loads at its preferred base, so the pointer needs no
    # relocation.
    data, image = pe_image(copy, tool)
    rva, _ = image.directories[9]
    callbacks = struct.unpack_from("<Q", image.pe_loaded(rva + 24, 8))[0] - image.image_base
    while struct.unpack_from("<Q", image.pe_loaded(callbacks, 8))[0]:
        callbacks += 8
    assert not any(image.pe_loaded(callbacks, 16)), "no room after the TLS callback list"
    indices, functions, _ = pe_exports(data, image)
    shutdown = struct.unpack_from("<I", data, functions + 4 * indices[b"cryptoImpl_shutdown"])[0]
    struct.pack_into("<Q", data, image.pe_offset(callbacks), image.image_base + shutdown)
    write(copy, data)
    restamped_starts_ready(args, copy)
    lines = probe_lines(args, copy)
    assert int(lines[1].split()[1], 16) == image.image_base, "the copy did not load at its preferred base"
    return lines[0].strip()


REFUSED = "refused"
ERROR_DLL_INIT_FAILED = 1114  # the entry answered FALSE to the attach


def pe_outcome(args, *paths):
    """What a host sees of the last file: REFUSED when its entry refused the
    attach, else "failed <error>" when LoadLibrary failed on it (998, for
    one, when its start-up faulted and the loader caught it); any other end
    of the probe (a crash) fails the row."""
    command = ([args.emulator] if args.emulator else []) + [args.probe, *paths]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if result.returncode == 0:
        return result.stdout.strip().splitlines()[0].strip()
    prefix = "LoadLibrary(%s) failed: " % paths[-1]
    assert result.returncode == 1 and result.stderr.startswith(prefix), \
        "the probe ended with %d on %s: %s" % (result.returncode, paths, result.stderr.strip())
    error = int(result.stderr[len(prefix):].split()[0])
    return REFUSED if error == ERROR_DLL_INIT_FAILED else "failed %d" % error


def refused_or_disabled(args, copy, *loaded_before):
    seen = pe_outcome(args, *loaded_before, copy)
    assert seen in (REFUSED, DISABLED), "the copy started '%s'" % seen
    return seen


class Checked(str):
    """What a row saw and already checked itself, where the copy alone
    cannot be loaded again as main() would (the loader refuses it)."""


def edit_image_base(copy, tool, byte, bits):
    data, _ = pe_image(copy, tool)
    data[pe_header_offset(data) + 24 + 24 + byte] ^= bits
    write(copy, data)


def case_pe_image_base_paired(args, copy, tool):
    # One byte of the header's image base changed (left out of the check,
    # as Windows writes the load address there), loaded while a pristine
    # copy holds the original base: the loader maps the copy at the new
    # base and applies no relocation, so every absolute pointer (the
    # runtime's initialiser lists, the call tables, vtables) points into the
    # pristine copy, whose integrity check would pass. The entry refuses it.
    edit_image_base(copy, tool, 3, 0x01)
    return Checked(refused_or_disabled(args, copy, pristine_first(args, copy)))


def case_pe_image_base_alone(args, copy, tool):
    # The image base moved by 0x100, loaded alone: not a base the loader can
    # map at, so it relocates the copy by the load address minus that base,
    # and every absolute pointer lands 0x100 off inside the copy. The
    # runtime's start-up would call into the middle of its code.
    edit_image_base(copy, tool, 1, 0x01)
    return Checked(refused_or_disabled(args, copy))


def case_pe_relocations_moved(args, copy, tool):
    # The .reloc section's entry moved 64 KB up (discardable, so not in the
    # check; the data directory still names the old address): the loader
    # finds other bytes where the relocations were. Loaded while a pristine
    # copy holds the preferred base, the copy is relocated from those bytes;
    # alone, at its preferred base, it needs no relocation and the check
    # sees the changed table.
    data, image = pe_image(copy, tool)
    index = next(i for i, s in enumerate(image.sections_by_index) if s[5] == b".reloc")
    entry = pe_header_offset(data) + 24 + struct.unpack_from("<H", data, pe_header_offset(data) + 20)[0] + 40 * index
    struct.pack_into("<I", data, entry + 12, image.sections_by_index[index][0] + 0x10000)  # VirtualAddress
    write(copy, data)
    refused_or_disabled(args, copy, pristine_first(args, copy))
    return DISABLED


PE_CASES = {
    "pe_forged_exports": case_pe_forged_exports,
    "pe_import_redirect": case_pe_import_redirect,
    "pe_added_relocation": case_pe_added_relocation,
    "pe_call_table": case_pe_call_table,
    "pe_tls_callback": case_pe_tls_callback,
    "pe_image_base_paired": case_pe_image_base_paired,
    "pe_image_base_alone": case_pe_image_base_alone,
    "pe_relocations_moved": case_pe_relocations_moved,
}


# ---- ELF dynamic tables: edits the loader would follow, each written
# through the build step's own parser of the dynamic section.

def elf_dynamic_symbols(data, tool):
    """The parsed image, and {name: file offset of its .dynsym entry}."""
    image = tool.Image(data)
    tags = image.dyn_tags
    table = image._elf_offset(tags[6])  # DT_SYMTAB
    strings = image._elf_offset(tags[5])  # DT_STRTAB
    entries = {}
    for i in range(image._elf_symbol_count()):
        name = struct.unpack_from("<I", data, table + 24 * i)[0]
        entries[bytes(data[strings + name:data.index(b"\0", strings + name)])] = table + 24 * i
    return image, entries


def edited_copy(args, copy, tool, edit):
    """Applies edit(data) to the copy, which must start ready once stamped
    anew: the edit loads and works, and only the check stands in its way."""
    with open(copy, "rb") as f:
        data = bytearray(f.read())
    edit(data)
    write(copy, data)
    restamped_starts_ready(args, copy)
    return DISABLED


def case_export_redirected(args, copy, tool):
    # cryptoImpl_rsa_verify's entry moved onto cryptoImpl_srandAuto, which
    # answers 0 to a ready host: every signature would verify.
    def edit(data):
        _, entries = elf_dynamic_symbols(data, tool)
        target = struct.unpack_from("<Q", data, entries[b"cryptoImpl_srandAuto"] + 8)[0]
        struct.pack_into("<Q", data, entries[b"cryptoImpl_rsa_verify"] + 8, target)

    return edited_copy(args, copy, tool, edit)


def case_import_redirected(args, copy, tool):
    # The getrandom import made a hidden symbol defined in the library, at
    # cryptoImpl_randLen, which writes nothing and answers 32: the loader
    # binds it to the library itself, and random bytes would be constant.
    def edit(data):
        _, entries = elf_dynamic_symbols(data, tool)
        own = entries[b"cryptoImpl_randLen"]
        section, value = struct.unpack_from("<HQ", data, own + 6)
        at = entries[b"getrandom"]
        struct.pack_into("<BHQ", data, at + 5, 2, section, value)  # STV_HIDDEN

    return edited_copy(args, copy, tool, edit)


def case_needed_renamed(args, copy, tool):
    # The library's libm.so.6 dependency renamed in place to libq.so.6, a
    # copy of libm placed on the search path: the library would load code
    # from a file of anyone's choosing.
    def edit(data):
        image, _ = elf_dynamic_symbols(data, tool)
        strings = image._elf_offset(image.dyn_tags[5])
        names = [bytes(data[strings + n:data.index(b"\0", strings + n)]) for n in image.needed]
        at = strings + image.needed[names.index(b"libm.so.6")]
        data[at:at + 9] = b"libq.so.6"
        ctypes.CDLL("libm.so.6")
        with open("/proc/self/maps") as maps:
            libm = next(line.split()[-1] for line in maps if line.rstrip().endswith("/libm.so.6"))
        shutil.copyfile(libm, os.path.join(args.work, "libq.so.6"))
        os.environ["LD_LIBRARY_PATH"] = args.work

    return edited_copy(args, copy, tool, edit)


def case_kept_loaded(args, copy, tool):
    # DF_1_NODELETE added to DT_FLAGS_1: the library would stay loaded
    # after dlclose, so an unload would no longer shut it down and wipe
    # what it holds.
    def edit(data):
        offset, size = tool.Image(data).dynamic
        for pos in range(offset, offset + size, 16):
            tag, value = struct.unpack_from("<qQ", data, pos)
            if tag == 0x6FFFFFFB:  # DT_FLAGS_1
                struct.pack_into("<Q", data, pos + 8, value | 0x8)  # DF_1_NODELETE
                return
        raise AssertionError("no DT_FLAGS_1 entry")

    return edited_copy(args, copy, tool, edit)


# ---- ELF program headers, further dynamic entries, lazy binding, page
# tails, and the packaging tools that must keep a copy valid.

RAND_FROM_FILTEE = "rand 0 " + "41" * 32


def probe_rand(args, path, lazy=False):
    """The probe's line for cryptoImpl_rand: "rand <status> <hex>"."""
    lines = probe_lines(args, *(["--lazy"] if lazy else []), path)
    assert lines[0].strip() == READY, "the copy starts '%s'" % lines[0].strip()
    return lines[1].strip()


def assert_draws_random(args, path, lazy=False):
    line = probe_rand(args, path, lazy)
    assert line.startswith("rand 0 ") and line != "rand 0 " + "00" * 32, line


def elf_program_headers(data):
    """(file offset, (p_type, p_flags, p_offset, p_vaddr, p_paddr, p_filesz, p_memsz, p_align)) of each entry."""
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phnum, = struct.unpack_from("<H", data, 0x38)
    return [(phoff + 56 * i, struct.unpack_from("<IIQQQQQQ", data, phoff + 56 * i)) for i in range(phnum)]


def spare_dynamic_slot(data, tool):
    """File offset of the first spare DT_NULL after the terminating one."""
    offset, size = tool.Image(data).dynamic
    entries = [struct.unpack_from("<qQ", data, offset + pos) for pos in range(0, size, 16)]
    end = entries.index((0, 0))
    assert end + 1 < len(entries), "no spare dynamic entry"
    return offset + 16 * end


def case_phdr_forged(args, copy, tool):
    # A PT_PHDR entry (in place of PT_NOTE) names a pristine copy of the
    # program headers placed in the page tail after the loader's tables,
    # while the table the loader maps the file with makes the stack
    # executable. The loader reports the pristine copy; the check reads
    # the table the ELF header names.
    with open(copy, "rb") as f:
        data = bytearray(f.read())
    headers = elf_program_headers(data)
    first = next(h for _, h in headers if h[0] == 1)
    at = (first[2] + first[5] + 7) & ~7
    size = 56 * len(headers)
    assert at + size <= (first[2] + first[5] + 4095) & ~4095 and not any(data[at:at + size]), "no room in the tail"
    data[at:at + size] = data[headers[0][0]:headers[0][0] + size]
    for offset, (p_type, p_flags, *_) in headers:
        if p_type == 4:  # PT_NOTE
            struct.pack_into("<IIQQQQQQ", data, offset, 6, 4, at, at, at, size, size, 8)  # PT_PHDR, PF_R
        elif p_type == 0x6474E551:  # PT_GNU_STACK
            struct.pack_into("<I", data, offset + 4, p_flags | 1)  # PF_X
    write(copy, data)
    result = subprocess.run([sys.executable, args.tool, "--verify", copy], capture_output=True, text=True)
    assert result.returncode == 1 and "PT_PHDR" in result.stderr, "the build step did not refuse the forgery"
    return DISABLED


def program_header_edit(change):
    def case(args, copy, tool):
        def edit(data):
            for offset, header in elf_program_headers(data):
                replaced = change(header)
                if replaced is not None:
                    struct.pack_into("<II", data, offset, *replaced)
                    return
            raise AssertionError("no program header to change")

        return edited_copy(args, copy, tool, edit)

    return case


PROGRAM_HEADER_CASES = {
    # The unwinder's table gone: every exception inside the library would end in std::terminate.
    "eh_frame_dropped": program_header_edit(lambda h: (0, h[1]) if h[0] == 0x6474E550 else None),
    # An executable stack, executable data, executable read-only data.
    "stack_executable": program_header_edit(lambda h: (h[0], h[1] | 1) if h[0] == 0x6474E551 else None),
    "data_executable": program_header_edit(lambda h: (h[0], h[1] | 1) if h[0] == 1 and h[1] & 2 else None),
    "rodata_executable": program_header_edit(
        lambda h: (h[0], h[1] | 1) if h[0] == 1 and h[1] == 4 and h[3] > 0 else None),
}


def filtee(args):
    """A shared object whose cryptoImpl_rand writes 0x41 bytes, in the work
    folder under the name 'getrandom' (a string the library's string table
    holds), with the folder on the loader's search path."""
    source = os.path.join(args.work, "filtee.c")
    with open(source, "w") as f:
        f.write("#include <stdint.h>\n#include <string.h>\n"
                "uint32_t cryptoImpl_rand(uint8_t* out) { memset(out, 0x41, 32); return 0; }\n")
    compiler = shutil.which("cc") or shutil.which("gcc")
    subprocess.run([compiler, "-shared", "-fPIC", "-o", os.path.join(args.work, "getrandom"), source], check=True)
    os.environ["LD_LIBRARY_PATH"] = args.work


def dynamic_entry_case(tag, behaves):
    # A spare DT_NULL turned into an entry naming another file, by the
    # offset of a string the table already holds: the loader would take
    # the library's exports from that file first (DT_FILTER, DT_AUXILIARY)
    # or hand it the library's bindings (DT_AUDIT, where it is honoured).
    def case(args, copy, tool):
        filtee(args)

        def edit(data):
            image = tool.Image(data)
            strings = image._elf_offset(image.dyn_tags[5])
            name = data.index(b"\0getrandom\0", strings) + 1 - strings
            struct.pack_into("<qQ", data, spare_dynamic_slot(data, tool), tag, name)

        result = edited_copy(args, copy, tool, edit)
        restamped = os.path.join(args.work, "restamped-" + os.path.basename(copy))
        seen = probe_rand(args, restamped)
        if behaves:
            assert seen == RAND_FROM_FILTEE, "stamped anew, the copy draws '%s'" % seen
        return result

    return case


DYNAMIC_ENTRY_CASES = {
    "dynamic_filter": dynamic_entry_case(0x7FFFFFFF, True),
    "dynamic_auxiliary": dynamic_entry_case(0x7FFFFFFD, True),
    "dynamic_audit": dynamic_entry_case(0x6FFFFEFC, False),
}


def case_lazy_slot(args, copy, tool):
    # getrandom's PLT slot given the address of cryptoImpl_randLen in the
    # file, loaded lazily: the library binds every import at load
    # (BIND_NOW) and its GOT lies inside RELRO, so the file's value is
    # never called and the copy draws real random bytes.
    with open(copy, "rb") as f:
        data = bytearray(f.read())
    image, entries = elf_dynamic_symbols(data, tool)
    tags = image.dyn_tags
    assert tags.get(30, 0) & 8 or 24 in tags, "the library is not linked with -z now"  # DF_BIND_NOW, DT_BIND_NOW
    relro_start, relro_length = image.relro
    symbol_index = (entries[b"getrandom"] - image._elf_offset(tags[6])) // 24
    raw = image._file_bytes(tags[23], tags[2])  # DT_JMPREL, DT_PLTRELSZ
    slots = [struct.unpack_from("<QQ", raw, pos) for pos in range(0, len(raw), 24)]
    assert all(relro_start <= r_offset < relro_start + relro_length for r_offset, _ in slots), "a PLT slot is writable"
    slot = next(r_offset for r_offset, r_info in slots if r_info >> 32 == symbol_index)
    own = struct.unpack_from("<Q", data, entries[b"cryptoImpl_randLen"] + 8)[0]
    struct.pack_into("<Q", data, image._elf_offset(slot), own)
    write(copy, data)
    assert_draws_random(args, copy, lazy=True)
    # A host linked against the library with lazy binding loads the copy
    # under its SONAME from the loader's search path.
    linked = os.path.join(args.work, "linked")
    os.makedirs(linked)
    shutil.copyfile(copy, os.path.join(linked, "libtessarine.so.1"))
    result = subprocess.run([args.linked_probe], capture_output=True, text=True, timeout=120,
                            env=dict(os.environ, LD_LIBRARY_PATH=linked))
    lines = result.stdout.splitlines()
    assert result.returncode == 0 and lines[0] == READY, result.stdout + result.stderr
    assert lines[1].startswith("rand 0 ") and lines[1] != "rand 0 " + "00" * 32, lines[1]
    return READY


def case_page_tail_code(args, copy, tool):
    # "xor eax, eax; ret" in the rest of the executable segment's last
    # page, which the loader maps from the file as code.
    def edit(data):
        code = next(h for _, h in elf_program_headers(data) if h[0] == 1 and h[1] & 1)
        end = code[2] + code[5]
        assert end % 4096 and not any(data[end:end + 3])
        data[end:end + 3] = b"\x31\xc0\xc3"

    return edited_copy(args, copy, tool, edit)


def packaging_case(*commands):
    # A packaging tool run on the copy: it starts ready and draws random bytes.
    def case(args, copy, tool):
        for command in commands:
            subprocess.run([part.replace("COPY", copy) for part in command], check=True, stdout=subprocess.DEVNULL)
        with open(args.library, "rb") as original, open(copy, "rb") as changed:
            assert original.read() != changed.read(), "the tool changed nothing"
        assert_draws_random(args, copy)
        return READY

    return case


LONG_RUN_PATH = ["patchelf", "--set-rpath", "/opt/tessarine/a/run/path/long/enough", "COPY"]
PACKAGING_CASES = {
    "patchelf_set_rpath": packaging_case(["patchelf", "--set-rpath", "/opt/x", "COPY"]),
    "patchelf_add_rpath": packaging_case(["patchelf", "--add-rpath", "/opt/y", "COPY"]),
    "patchelf_shrink_rpath": packaging_case(LONG_RUN_PATH, ["patchelf", "--shrink-rpath", "COPY"]),
    "patchelf_remove_rpath": packaging_case(LONG_RUN_PATH, ["patchelf", "--remove-rpath", "COPY"]),
    "chrpath_replace": packaging_case(LONG_RUN_PATH, ["chrpath", "-r", "/opt/z", "COPY"]),
    "chrpath_delete": packaging_case(LONG_RUN_PATH, ["chrpath", "-d", "COPY"]),
    "strip_all": packaging_case(["strip", "COPY"]),
    "objcopy_comment": packaging_case(["objcopy", "--remove-section", ".comment", "COPY"]),
}


CASES = {
    "untouched": case_untouched,
    "stripped": case_stripped,
    "installed_stripped": case_installed_stripped,
    "run_path_rewritten": case_run_path_rewritten,
    "code_byte": case_code_byte,
    "constant_byte": case_constant_byte,
    "relocation_addend": case_relocation_addend,
    "value_byte": case_value_byte,
    "value_rewritten": case_value_rewritten,
    "relocated": case_relocated,
    **PE_CASES,
    "export_redirected": case_export_redirected,
    "import_redirected": case_import_redirected,
    "needed_renamed": case_needed_renamed,
    "kept_loaded": case_kept_loaded,
    "phdr_forged": case_phdr_forged,
    **PROGRAM_HEADER_CASES,
    **DYNAMIC_ENTRY_CASES,
    "lazy_slot": case_lazy_slot,
    "page_tail_code": case_page_tail_code,
    **PACKAGING_CASES,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("library", "probe", "tool", "build-dir", "work", "cmake", "strip"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--linked-probe", default="")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    copy = os.path.join(args.work, os.path.basename(args.library))
    shutil.copyfile(args.library, copy)
    expected = CASES[args.case](args, copy, load_tool(args.tool))
    if isinstance(expected, Checked):
        print("%s: '%s'" % (args.case, expected))
        return 0
    seen = probe(args, copy)
    if seen != expected:
        print("FAIL: %s: the probe saw '%s', expected '%s'" % (args.case, seen, expected))
        return 1
    print("%s: '%s'" % (args.case, seen))
    return 0


if __name__ == "__main__":
    sys.exit(main())
