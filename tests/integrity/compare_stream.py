#!/usr/bin/env python3
"""Holds the bytes a loaded copy of the library hashes (read through
tessarineImageStream, an export only the test copy has) against the bytes
the build step hashes in the same file, and names the first differing
offset and the record it lies in.

  compare_stream.py --library FILE --tool FILE
"""
import argparse
import ctypes
import importlib
import os
import sys


def load_tool(path):
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    return importlib.import_module(os.path.splitext(os.path.basename(path))[0])


def runtime_stream(path):
    library = ctypes.CDLL(os.path.abspath(path))
    pieces = []
    sink_type = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
    sink = sink_type(lambda _, data, length: pieces.append(ctypes.string_at(data, length)))
    library.tessarineImageStream.argtypes = [sink_type, ctypes.c_void_p]
    if not library.tessarineImageStream(sink, None):
        raise AssertionError("the loaded library could not read its own image")
    return b"".join(pieces)


def first_difference(records, streamed):
    """None, or a sentence naming the first differing offset and its record."""
    expected = b"".join(chunk for _, chunk in records)
    limit = min(len(expected), len(streamed))
    at = next((i for i in range(limit) if expected[i] != streamed[i]), None)
    if at is None:
        if len(expected) == len(streamed):
            return None
        at = limit
    start = 0
    for label, chunk in records:
        if at < start + len(chunk):
            return ("the streams differ at offset 0x%x, 0x%x bytes into the record '%s' (build step: %d bytes, "
                    "runtime: %d bytes)" % (at, at - start, label, len(expected), len(streamed)))
        start += len(chunk)
    return "the runtime hashes 0x%x bytes more than the build step, from offset 0x%x" % (len(streamed) - limit, at)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    tool = load_tool(args.tool)
    with open(args.library, "rb") as f:
        records = tool.Image(bytearray(f.read())).covered_records()
    difference = first_difference(records, runtime_stream(args.library))
    if difference is not None:
        print("FAIL: " + difference)
        return 1
    print("the runtime hashes what the build step hashes: %d records" % len(records))
    return 0


if __name__ == "__main__":
    sys.exit(main())
