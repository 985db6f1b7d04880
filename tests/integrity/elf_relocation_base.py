#!/usr/bin/env python3
"""The ELF counterparts of the edits that leave a Windows DLL's relocations
other than stamped (a changed image base, a moved .reloc section entry),
each loaded by the probe in a process of its own.

An ELF shared object has no image base of its own: the loader takes one
base, the address it mapped the first segment at minus that segment's
address, and places every segment, reads every dynamic table and applies
every relocation with it. A relocated pointer is that base plus its addend,
stored at that base plus its offset, both from the relocation table the
check covers. No field the loader reads gives the relocations a base of
their own, as the image base does on Windows, so a self-pointer always
holds its own address and the library keeps no such check on Linux:

  base_moved                every program header's address one page up, as
                            a changed image base moves a DLL: the loader
                            takes a base one page off for its own tables
                            and fails before any of the library's code
                            runs (glibc faults in its own symbol-table
                            set-up; no library code could run before it).
  relocation_section_moved  the .rela.dyn section entry one page up: the
                            loader reads no section header, and the copy
                            starts ready.

  elf_relocation_base.py CASE --library FILE --probe FILE --work DIR
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys

PAGE = 0x1000
PT_GNU_STACK = 0x6474E551


def move_program_headers(data):
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    for at in range(phoff, phoff + phentsize * phnum, phentsize):
        kind, _, _, vaddr, paddr = struct.unpack_from("<IIQQQ", data, at)
        if kind != PT_GNU_STACK:
            struct.pack_into("<QQ", data, at + 16, vaddr + PAGE, paddr + PAGE)


def move_relocation_section(data):
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    names = struct.unpack_from("<Q", data, shoff + shstrndx * shentsize + 24)[0]
    for at in range(shoff, shoff + shentsize * shnum, shentsize):
        name, = struct.unpack_from("<I", data, at)
        if data[names + name:data.index(b"\0", names + name)] == b".rela.dyn":
            address, offset = struct.unpack_from("<QQ", data, at + 16)
            struct.pack_into("<QQ", data, at + 16, address + PAGE, offset + PAGE)
            return
    raise AssertionError("no .rela.dyn section")


CASES = {"base_moved": move_program_headers, "relocation_section_moved": move_relocation_section}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("library", "probe", "work"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    copy = os.path.join(args.work, os.path.basename(args.library))
    with open(args.library, "rb") as f:
        data = bytearray(f.read())
    CASES[args.case](data)
    with open(copy, "wb") as f:
        f.write(data)
    # The loader reports each call into a module's initialisers.
    result = subprocess.run([args.probe, copy], capture_output=True, text=True, timeout=60,
                            env=dict(os.environ, LD_DEBUG="files"))
    library_ran = "calling init: %s" % copy in result.stderr
    if args.case == "base_moved":
        ok = not library_ran and result.returncode != 0 and result.stdout == ""
    else:
        ok = library_ran and result.returncode == 0 and result.stdout.splitlines()[:1] == ["1 0"]
    print("%s: exit %d, the library's code %s, probe saw '%s'" % (
        args.case, result.returncode, "ran" if library_ran else "never ran", " / ".join(result.stdout.splitlines())))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
