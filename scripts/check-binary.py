#!/usr/bin/env python3
"""Checks the shipped spskonfig.exe for what an administrator may expect of a 32-bit Windows GUI program.

Reads the PE file itself (headers, sections, imports, resources, manifest, version resource, code) with
nothing but the standard library, prints one row per property with the wanted and the measured value, and
exits 1 when a wanted property is missing (2 when the file is no 32-bit PE at all).

    scripts/check-binary.py build/release/bin/spskonfig.exe [--version 1.0.0] [--no-path DIR ...]

--version: the version the resource and the manifest must carry (project(VERSION) of CMakeLists.txt when not
given). --no-path: folders whose names must not appear in the file (the source tree and the build folder).
"""

import argparse
import os
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

MAX_SIZE = 300 * 1024

# IMAGE_FILE_* and IMAGE_DLLCHARACTERISTICS_* flags.
FILE_LARGE_ADDRESS_AWARE = 0x0020
DLL_DYNAMIC_BASE = 0x0040
DLL_NX_COMPAT = 0x0100
DLL_NO_SEH = 0x0400
DLL_TERMINAL_SERVER_AWARE = 0x8000
SUBSYSTEM_WINDOWS_GUI = 2

DIR_IMPORT, DIR_RESOURCE, DIR_EXCEPTION, DIR_DEBUG, DIR_LOAD_CONFIG = 1, 2, 3, 6, 10
RT_VERSION, RT_MANIFEST = 16, 24
LANG_GERMAN_GERMANY = 0x0407

SUPPORTED_OS = {
    "Windows 7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "Windows 8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "Windows 8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "Windows 10/11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}
NS_ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
NS_ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
NS_COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
NS_SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
NS_SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"

# DLLs that every Windows has; anything else (libstdc++-6.dll, libwinpthread-1.dll, ...) would have to be
# shipped beside the program.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "advapi32.dll", "msvcrt.dll"}


class PeError(Exception):
    pass


class Section:
    def __init__(self, name, virtual_size, rva, raw_size, raw_offset, characteristics):
        self.name = name
        self.virtual_size = virtual_size
        self.rva = rva
        self.raw_size = raw_size
        self.raw_offset = raw_offset
        self.characteristics = characteristics


class PeFile:
    """The parts of a PE32 image that the checks read."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise PeError("no MZ header")
        (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_offset : pe_offset + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        coff = pe_offset + 4
        (
            self.machine,
            section_count,
            self.timestamp,
            self.symbol_table,
            self.symbol_count,
            optional_size,
            self.characteristics,
        ) = struct.unpack_from("<HHIIIHH", data, coff)
        opt = coff + 20
        (magic,) = struct.unpack_from("<H", data, opt)
        if magic != 0x10B:
            raise PeError("not a 32-bit image (optional header magic 0x%x)" % magic)
        (self.image_base,) = struct.unpack_from("<I", data, opt + 28)
        (
            self.os_major,
            self.os_minor,
            self.image_major,
            self.image_minor,
            self.subsystem_major,
            self.subsystem_minor,
        ) = struct.unpack_from("<6H", data, opt + 40)
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        (directory_count,) = struct.unpack_from("<I", data, opt + 92)
        self.directories = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(directory_count)]
        self.sections = []
        table = opt + optional_size
        string_table = self.symbol_table + 18 * self.symbol_count
        for i in range(section_count):
            raw_name, vsize, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            (characteristics,) = struct.unpack_from("<I", data, table + 40 * i + 36)
            name = raw_name.rstrip(b"\0").decode("latin-1")
            if name.startswith("/") and self.symbol_table:
                # A long name lives in the string table after the COFF symbols.
                start = string_table + int(name[1:])
                name = data[start : data.index(b"\0", start)].decode("latin-1")
            self.sections.append(Section(name, vsize, rva, raw_size, raw_offset, characteristics))

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def section(self, name):
        return next((s for s in self.sections if s.name == name), None)

    def offset(self, rva):
        for s in self.sections:
            if s.rva <= rva < s.rva + max(s.virtual_size, s.raw_size):
                if rva - s.rva >= s.raw_size:
                    return None  # in the zero-filled tail
                return s.raw_offset + rva - s.rva
        return None

    def read(self, rva, size):
        start = self.offset(rva)
        if start is None:
            raise PeError("RVA 0x%x is outside the file" % rva)
        return self.data[start : start + size]

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start : self.data.index(b"\0", start)].decode("latin-1")

    def imports(self):
        """{dll name (lower case): [function names]}."""
        rva, size = self.directory(DIR_IMPORT)
        result = {}
        if not rva:
            return result
        position = rva
        while True:
            lookup, _, _, name_rva, iat = struct.unpack("<IIIII", self.read(position, 20))
            if not name_rva:
                break
            names = []
            entry = lookup or iat
            while True:
                (thunk,) = struct.unpack("<I", self.read(entry, 4))
                if not thunk:
                    break
                names.append("#%d" % (thunk & 0xFFFF) if thunk & 0x80000000 else self.c_string(thunk + 2))
                entry += 4
            result[self.c_string(name_rva).lower()] = names
            position += 20
        return result

    def resources(self):
        """[(type, name, language, data, directory time stamps on the way)] of the resource tree."""
        base, _ = self.directory(DIR_RESOURCE)
        found = []
        if not base:
            return found

        def walk(rva, path, stamps):
            characteristics, stamp, _, _, named, ids = struct.unpack("<IIHHHH", self.read(rva, 16))
            stamps = stamps + [stamp]
            for i in range(named + ids):
                key, target = struct.unpack("<II", self.read(rva + 16 + 8 * i, 8))
                if key & 0x80000000:
                    (length,) = struct.unpack("<H", self.read(base + (key & 0x7FFFFFFF), 2))
                    key = self.read(base + (key & 0x7FFFFFFF) + 2, 2 * length).decode("utf-16-le")
                if target & 0x80000000:
                    walk(base + (target & 0x7FFFFFFF), path + [key], stamps)
                else:
                    data_rva, size, _, _ = struct.unpack("<IIII", self.read(base + target, 16))
                    found.append((path[0], path[1], key, self.read(data_rva, size), stamps))

        walk(base, [], [])
        return found

    def call_targets(self, code):
        """{target VA: number of `call rel32` to it} for targets inside the code."""
        text = self.section(".text")
        start_va = self.image_base + text.rva
        targets = {}
        for match in re.finditer(b"\xe8", code):
            at = match.start()
            if at + 5 > len(code):
                break
            (relative,) = struct.unpack_from("<i", code, at + 1)
            target = start_va + at + 5 + relative
            if start_va <= target < start_va + len(code):
                targets[target] = targets.get(target, 0) + 1
        return targets


def string_va(pe, text):
    """The address of a NUL-terminated ASCII string in a data section, or None."""
    needle = text.encode("ascii")
    for s in pe.sections:
        if s.name == ".text":
            continue
        chunk = pe.data[s.raw_offset : s.raw_offset + s.raw_size]
        at = chunk.find(needle)
        if at >= 0:
            return pe.image_base + s.rva + at
    return None


def function_referring_to(pe, code, candidates, va, reach=64):
    """Of the call targets, those whose first `reach` bytes hold the address `va` (a string they pass on)."""
    text = pe.section(".text")
    start_va = pe.image_base + text.rva
    needle = struct.pack("<I", va)
    return [t for t in candidates if needle in code[t - start_va : t - start_va + reach]]


def libssp_calls(pe):
    """Measures the canary checks and the checked calls in the code, without symbols.

    libssp's __stack_chk_fail passes "*** stack smashing detected ***: " on, and __chk_fail (behind every
    __memcpy_chk, __strcpy_chk, ...) "*** buffer overflow detected ***: ". Each is found as the call target that
    refers to its message; the functions of the program then call __stack_chk_fail once per protected function,
    and the checked calls are the call targets whose own code calls __chk_fail.
    Returns (functions with a canary check, calls through checked functions).
    """
    text = pe.section(".text")
    code = pe.data[text.raw_offset : text.raw_offset + min(text.raw_size, text.virtual_size)]
    start_va = pe.image_base + text.rva
    targets = pe.call_targets(code)
    canary_checks = 0
    smashing = string_va(pe, "*** stack smashing detected ***")
    if smashing is not None:
        for fail in function_referring_to(pe, code, targets, smashing):
            canary_checks = max(canary_checks, targets[fail])
    checked_calls = 0
    overflow = string_va(pe, "*** buffer overflow detected ***")
    if overflow is not None:
        chk_fail = function_referring_to(pe, code, targets, overflow)
        for checked in targets:
            body = code[checked - start_va : checked - start_va + 96]
            calls_fail = any(
                body[i] == 0xE8 and checked + i + 5 + struct.unpack_from("<i", body, i + 1)[0] in chk_fail
                for i in range(len(body) - 4)
            )
            if calls_fail and checked not in chk_fail:
                checked_calls += targets[checked]
    return canary_checks, checked_calls


def parse_version_resource(blob):
    """(fixed file version, fixed product version, {block: {key: value}}, [(language, code page)])."""

    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", blob, offset)
        end = blob.index(b"\0\0", offset + 6)
        while (end - offset - 6) % 2:
            end = blob.index(b"\0\0", end + 1)
        key = blob[offset + 6 : end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        return length, value_length, kind, key, value_at

    def children(offset, length, first):
        at = (first + 3) & ~3
        while at < offset + length:
            child_length = struct.unpack_from("<H", blob, at)[0]
            if not child_length:
                break
            yield at
            at = (at + child_length + 3) & ~3

    length, value_length, _, key, value_at = node(0)
    if key != "VS_VERSION_INFO":
        raise PeError("version resource without VS_VERSION_INFO")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", blob, value_at)
    if signature != 0xFEEF04BD:
        raise PeError("version resource without VS_FIXEDFILEINFO")

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings, translations = {}, []
    for child in children(0, length, value_at + value_length):
        c_length, _, _, c_key, c_value = node(child)
        if c_key == "StringFileInfo":
            for table in children(child, c_length, c_value):
                t_length, _, _, t_key, t_value = node(table)
                entries = strings.setdefault(t_key, {})
                for entry in children(table, t_length, t_value):
                    e_length, e_value_length, _, e_key, e_value = node(entry)
                    text = blob[e_value : e_value + 2 * e_value_length].decode("utf-16-le")
                    entries[e_key] = text.rstrip("\0")
        elif c_key == "VarFileInfo":
            for var in children(child, c_length, c_value):
                _, v_value_length, _, v_key, v_value = node(var)
                if v_key == "Translation":
                    for i in range(0, v_value_length, 4):
                        translations.append(struct.unpack_from("<HH", blob, v_value + i))
    return dotted(file_ms, file_ls), dotted(product_ms, product_ls), strings, translations


def project_version():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read())
    return match.group(1) if match else None


def four_part(version):
    parts = version.split(".")
    return ".".join((parts + ["0"] * 4)[:4])


class Report:
    def __init__(self):
        self.rows = []

    def add(self, prop, wanted, measured, ok):
        self.rows.append((prop, wanted, measured, ok))

    def print(self):
        header = ("property", "wanted", "measured", "met?")
        rows = [header] + [(p, w, m, "yes" if ok else "NO") for p, w, m, ok in self.rows]
        widths = [max(len(r[i]) for r in rows) for i in range(4)]
        for i, row in enumerate(rows):
            print("| " + " | ".join(cell.ljust(widths[j]) for j, cell in enumerate(row)) + " |")
            if i == 0:
                print("|" + "|".join("-" * (w + 2) for w in widths) + "|")

    def passed(self):
        return all(ok for _, _, _, ok in self.rows)


def yes_no(flag):
    return "yes" if flag else "no"


def check(path, version, forbidden_paths):
    with open(path, "rb") as f:
        data = f.read()
    pe = PeFile(data)
    report = Report()
    dll = pe.dll_characteristics

    report.add("machine, subsystem", "i386, Windows GUI", "%s, %s" % (
        "i386" if pe.machine == 0x14C else "0x%x" % pe.machine,
        "Windows GUI" if pe.subsystem == SUBSYSTEM_WINDOWS_GUI else "subsystem %d" % pe.subsystem),
        pe.machine == 0x14C and pe.subsystem == SUBSYSTEM_WINDOWS_GUI)
    both = dll & DLL_DYNAMIC_BASE and dll & DLL_NX_COMPAT
    report.add("DYNAMIC_BASE, NX_COMPAT", "yes", "%s, %s" % (yes_no(dll & DLL_DYNAMIC_BASE), yes_no(dll & DLL_NX_COMPAT)),
               bool(both and pe.directory(5)[0]))

    canary_checks, checked_calls = libssp_calls(pe)
    seeded = "CryptGenRandom" in pe.imports().get("advapi32.dll", [])
    report.add("stack protector (__stack_chk_*)", "yes",
               "%d functions check a canary%s" % (canary_checks, ", seeded by CryptGenRandom" if seeded else ""),
               canary_checks > 0 and seeded)
    report.add("_FORTIFY_SOURCE", "=2 (libssp, static)",
               "%d calls through checked functions (__*_chk)" % checked_calls, checked_calls > 0)

    report.add("TERMINAL_SERVER_AWARE", "yes", yes_no(dll & DLL_TERMINAL_SERVER_AWARE),
               bool(dll & DLL_TERMINAL_SERVER_AWARE))
    load_config = pe.directory(DIR_LOAD_CONFIG)[0]
    report.add("SafeSEH or NO_SEH", "NO_SEH", "NO_SEH" if dll & DLL_NO_SEH else (
        "load configuration (SafeSEH?)" if load_config else "neither"), bool(dll & DLL_NO_SEH))
    report.add("LARGE_ADDRESS_AWARE", "yes", yes_no(pe.characteristics & FILE_LARGE_ADDRESS_AWARE),
               bool(pe.characteristics & FILE_LARGE_ADDRESS_AWARE))
    report.add("subsystem version", "6.1", "%d.%d (OS version %d.%d)" % (
        pe.subsystem_major, pe.subsystem_minor, pe.os_major, pe.os_minor),
        (pe.subsystem_major, pe.subsystem_minor) == (6, 1))

    debug_sections = [s.name for s in pe.sections if s.name.startswith((".debug", "/"))]
    debuglink = pe.section(".gnu_debuglink")
    link_name = ""
    if debuglink:
        raw = data[debuglink.raw_offset : debuglink.raw_offset + debuglink.virtual_size]
        link_name = raw[: raw.index(b"\0")].decode("latin-1")
    # A stripped image may keep a string table for long section names (.gnu_debuglink), but no symbols.
    stripped = not pe.symbol_count and not debug_sections
    report.add("stripped", "yes, symbols kept apart", "%s%s" % (
        "yes" if stripped else "no (%d symbols, %d debug sections)" % (pe.symbol_count, len(debug_sections)),
        ", symbols in " + link_name if link_name else ", no debug link"), bool(stripped and link_name))

    imports = pe.imports()
    foreign = sorted(d for d in imports if d not in SYSTEM_DLLS)
    report.add("DLLs beside the program", "none (static runtime)", ", ".join(foreign) or "none", not foreign)

    resources = pe.resources()
    manifests = [r for r in resources if r[0] == RT_MANIFEST]
    report.add("manifest", "asInvoker, dpiAware true/pm, dpiAwareness PerMonitorV2, common controls 6, "
               "supportedOS 7/8/8.1/10, longPathAware",
               *check_manifest(manifests, version))
    versions = [r for r in resources if r[0] == RT_VERSION]
    report.add("version resource", "%s in resource and manifest, German (0407, code page 1252)" % four_part(version),
               *check_version(versions, resources, manifests, version))

    kernel32 = imports.get("kernel32.dll", [])
    names_dll_call = b"SetDefaultDllDirectories\0" in data or "SetDefaultDllDirectories" in kernel32
    heap = "HeapSetInformation" in kernel32
    report.add("DLL search, heap", "System32 only; terminate on corruption",
               "%s; %s" % ("SetDefaultDllDirectories" if names_dll_call else "default",
                           "HeapSetInformation" if heap else "no HeapSetInformation"),
               names_dll_call and heap)

    report.add("size", "<= %d KB" % (MAX_SIZE // 1024), "%d bytes (%.0f KB)" % (len(data), len(data) / 1024),
               len(data) <= MAX_SIZE)

    debug_rva, debug_size = pe.directory(DIR_DEBUG)
    debug_stamps = []
    for i in range(debug_size // 28 if debug_rva else 0):
        debug_stamps.append(struct.unpack("<I", pe.read(debug_rva + 28 * i + 4, 4))[0])
    stamps = [pe.timestamp] + [s for r in resources for s in r[4]] + debug_stamps
    leaked = [p for p in forbidden_paths if p and (p.encode() in data or p.encode("utf-16-le") in data)]
    report.add("reproducible", "no time stamps, no build paths", "%s; %s" % (
        "time stamps 0" if not any(stamps) else "time stamps %s" % sorted(set(hex(s) for s in stamps if s)),
        "paths found: " + ", ".join(leaked) if leaked else "no build paths" if forbidden_paths else "paths not checked"),
        not any(stamps) and not leaked)
    return report


def check_manifest(manifests, version):
    if len(manifests) != 1:
        return "%d manifests" % len(manifests), False
    text = manifests[0][3]
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as e:
        return "unreadable manifest: %s" % e, False
    found, missing = [], []

    def note(ok, name):
        (found if ok else missing).append(name)

    identity = root.find("{%s}assemblyIdentity" % NS_ASM_V1)
    level = root.find(".//{%s}requestedExecutionLevel" % NS_ASM_V3)
    note(level is not None and level.get("level") == "asInvoker" and level.get("uiAccess", "false") == "false",
         "asInvoker")
    dpi = root.find(".//{%s}dpiAware" % NS_SETTINGS_2005)
    note(dpi is not None and dpi.text.strip().lower() == "true/pm", "dpiAware true/pm")
    awareness = root.find(".//{%s}dpiAwareness" % NS_SETTINGS_2016)
    note(awareness is not None
         and [a.strip().lower() for a in awareness.text.split(",")] == ["permonitorv2", "permonitor"],
         "dpiAwareness PerMonitorV2, PerMonitor")
    controls = [
        a for a in root.iter("{%s}assemblyIdentity" % NS_ASM_V1)
        if a.get("name") == "Microsoft.Windows.Common-Controls" and a.get("version", "").startswith("6.")
    ]
    note(bool(controls), "common controls 6")
    ids = {e.get("Id", "").lower() for e in root.iter("{%s}supportedOS" % NS_COMPAT)}
    for name, guid in SUPPORTED_OS.items():
        note(guid in ids, name)
    long_paths = root.find(".//{%s}longPathAware" % NS_SETTINGS_2016)
    note(long_paths is not None and long_paths.text.strip().lower() == "true", "longPathAware")
    note(identity is not None and identity.get("version") == four_part(version),
         "version %s" % (identity.get("version") if identity is not None else "none"))
    measured = ", ".join(found) + ("; MISSING: " + ", ".join(missing) if missing else "")
    return measured, not missing


def check_version(versions, resources, manifests, version):
    if len(versions) != 1:
        return "%d version resources" % len(versions), False
    file_version, product_version, strings, translations = parse_version_resource(versions[0][3])
    wanted = four_part(version)
    problems = []
    table = strings.get("040704E4", strings.get("040704e4"))
    if table is None:
        problems.append("string table %s instead of 040704E4" % ",".join(strings) or "none")
        table = {}
    for label, value in (("fixed file version", file_version), ("fixed product version", product_version),
                         ("FileVersion", table.get("FileVersion")), ("ProductVersion", table.get("ProductVersion"))):
        if value != wanted:
            problems.append("%s %s" % (label, value))
    if translations != [(LANG_GERMAN_GERMANY, 1252)]:
        problems.append("translation %s" % ", ".join("%04x/%d" % t for t in translations))
    languages = sorted({r[2] for r in resources})
    if languages != [LANG_GERMAN_GERMANY]:
        problems.append("resource languages %s" % ", ".join("%04x" % l for l in languages))
    measured = "%s, %s, translation %s, resources in %s" % (
        file_version, "040704E4" if "040704E4" in strings else "/".join(strings),
        ", ".join("%04x/%d" % t for t in translations), ", ".join("%04x" % l for l in languages))
    if problems:
        measured += "; WRONG: " + "; ".join(problems)
    return measured, not problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("exe")
    parser.add_argument("--version", default=None, help="expected version (default: project(VERSION))")
    parser.add_argument("--no-path", action="append", default=[], help="a folder that must not appear in the file")
    args = parser.parse_args()
    version = args.version or project_version()
    try:
        report = check(args.exe, version, [os.path.abspath(p) for p in args.no_path])
    except (PeError, struct.error, ValueError, OSError) as e:
        print("check-binary: %s: %s" % (args.exe, e), file=sys.stderr)
        return 2
    print("%s (version %s)" % (args.exe, version))
    report.print()
    if not report.passed():
        print("check-binary: a wanted property is missing", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
