#!/usr/bin/python3
"""Points the PE load configuration directory of a linked, not yet stripped 32-bit image at its _load_config_used.

GNU ld links the structure into the image but leaves data directory 10 (IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG)
empty, so the loader would never see it. This step runs after the link, while the image still has its COFF
symbols: it finds `__load_config_used` (the 32-bit name of _load_config_used) among them, writes its address and
the size the structure's first field gives into the directory, and the PE checksum anew when the image has one.
Run again, it writes the same bytes: the build stays reproducible.

    scripts/set-load-config.py build/release/bin/spskonfig.exe
"""

import struct
import sys

try:
    import pefile
except ImportError:
    print("set-load-config: needs python3-pefile for /usr/bin/python3 (scripts/setup.sh installs it)", file=sys.stderr)
    sys.exit(2)

SYMBOL = b"__load_config_used"
DIR_LOAD_CONFIG = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]
SYMBOL_SIZE = 18  # an IMAGE_SYMBOL record


def symbol_rva(pe, data, name):
    """The RVA of the COFF symbol `name` defined in a section, or None."""
    header = pe.FILE_HEADER
    table = header.PointerToSymbolTable
    strings = table + SYMBOL_SIZE * header.NumberOfSymbols
    index = 0
    while index < header.NumberOfSymbols:
        at = table + SYMBOL_SIZE * index
        short_name, value, section, _, _, aux = struct.unpack_from("<8sIhHBB", data, at)
        if short_name[:4] == b"\0\0\0\0":
            (offset,) = struct.unpack_from("<I", short_name, 4)
            symbol_name = data[strings + offset : data.index(b"\0", strings + offset)]
        else:
            symbol_name = short_name.rstrip(b"\0")
        if symbol_name == name and 0 < section <= len(pe.sections):
            return pe.sections[section - 1].VirtualAddress + value
        index += 1 + aux
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    pe = pefile.PE(data=data, fast_load=True)
    if pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE:
        print("set-load-config: %s is no 32-bit image" % path, file=sys.stderr)
        return 2
    if not pe.FILE_HEADER.NumberOfSymbols:
        print("set-load-config: %s has no symbols (run before the strip)" % path, file=sys.stderr)
        return 1
    rva = symbol_rva(pe, data, SYMBOL)
    if rva is None:
        print("set-load-config: %s defines no _load_config_used" % path, file=sys.stderr)
        return 1
    size = pe.get_dword_at_rva(rva)
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[DIR_LOAD_CONFIG]
    entry.VirtualAddress, entry.Size = rva, size
    patched = pe.write()
    if pe.OPTIONAL_HEADER.CheckSum:
        # The checksum covers the header too: computed over the patched bytes.
        pe = pefile.PE(data=bytes(patched), fast_load=True)
        pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
        patched = pe.write()
    with open(path, "wb") as f:
        f.write(patched)
    return 0


if __name__ == "__main__":
    sys.exit(main())
