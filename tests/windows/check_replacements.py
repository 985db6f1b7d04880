#!/usr/bin/env python3
"""Checks, in the DLL's link map, that the C++ runtime pieces the library
replaces are the library's own and not the toolchain's: the DLL's entry
point, the per-thread exception state, the static-initialisation guards and
pthread_once. A toolchain update that brought the runtime's versions back
(a renamed symbol, a new definition in libstdc++ or winpthreads that wins
the link, a dropped link option) fails here instead of passing unseen.

    check_replacements.py --map tessarine.map --library tessarine.dll --objdump OBJDUMP
"""
import argparse
import re
import subprocess
import sys

# Symbol -> the library object that must define it.
REPLACED = {
    "tessarineDllEntry": "entry_point.cpp.obj",
    "__cxa_get_globals": "exception_runtime.cpp.obj",
    "__cxa_get_globals_fast": "exception_runtime.cpp.obj",
    "__cxa_guard_acquire": "runtime_guard.cpp.obj",
    "__cxa_guard_release": "runtime_guard.cpp.obj",
    "__cxa_guard_abort": "runtime_guard.cpp.obj",
    "__wrap_pthread_once": "runtime_once.cpp.obj",
}
# Symbols that no input of the link may define: winpthreads' own
# pthread_once, which every runtime call must bypass.
ABSENT = ["pthread_once"]

SECTION = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+(\S.*)$")
SYMBOL = re.compile(r"^\s+0x([0-9a-f]+)\s+(\S+)$")


def definitions(map_path):
    """Symbol -> list of (address, defining input) from the memory map."""
    found = {}
    current = None
    in_memory_map = False
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("Linker script and memory map"):
                in_memory_map = True
                continue
            if not in_memory_map:
                continue
            section = SECTION.match(line)
            if section:
                current = section.group(3)
                continue
            symbol = SYMBOL.match(line)
            if symbol and current is not None:
                found.setdefault(symbol.group(2), []).append((int(symbol.group(1), 16), current))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--map", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--objdump", required=True)
    args = parser.parse_args()

    found = definitions(args.map)
    failures = []
    for name, source in REPLACED.items():
        where = found.get(name, [])
        if len(where) != 1 or not where[0][1].endswith("(" + source + ")"):
            failures.append(f"{name} should come from {source} alone, found {where}")
        else:
            print(f"ok {name} from {source}")
    for name in ABSENT:
        if name in found:
            failures.append(f"{name} is linked in: {found[name]}")
        else:
            print(f"ok no {name} linked in")

    header = subprocess.run([args.objdump, "-f", args.library], check=True, capture_output=True, text=True).stdout
    start = re.search(r"start address 0x([0-9a-f]+)", header)
    entry = found.get("tessarineDllEntry", [(None, None)])[0][0]
    if start is None or int(start.group(1), 16) != entry:
        failures.append(f"the DLL's entry point {start and start.group(1)} is not tessarineDllEntry ({entry})")
    else:
        print("ok the DLL's entry point is tessarineDllEntry")

    for failure in failures:
        print("WRONG " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
