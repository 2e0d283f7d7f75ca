#!/usr/bin/env python3
"""Fault tests of spskonfig.exe, end to end: the program under Wine, driven by keystrokes, meets a full disk,
files held open by another program, refused attributes, a directory named like a model file, a broken model
file, a registry value of the wrong type, a 10 MB line and a million lines. Each case checks the exact text
of the error box, that the dialog stays open after it, that every file is byte for byte as it was or as it
should be (compared by hash), that no temporary file is left behind and what the registry holds.

Where the dialog stays open the case then removes the fault and presses OK again, which must write
everything, so a fault never loses the user's input or leaves the installation half written.

    fault_tests.py --wine build/X/wine-run.sh --prefix build/X/wineprefix-e2e --exe build/X/bin/spskonfig.exe
                   --probe build/X/tests/e2e/e2e_probe.exe --holdfile build/X/tests/e2e/holdfile.exe
                   --lockscan build/X/tests/e2e/lockscan.exe --out build/X/e2e CASE...     (CASE "all" runs every case; --list names them)

The installation, the Wine runner, the display and the window readers are the end-to-end harness's (e2e.py), the
command line and the run of each case the shared runner's (harness.py).
A case that cannot set up its fault (no tmpfs mount without root) is skipped: exit code 77 when every case
asked for was skipped.
"""

import errno
import hashlib
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source folder clean
import e2e  # noqa: E402
import harness  # noqa: E402
from harness import Skipped  # noqa: E402
from test_user import TEST_USER, CleanupSession, run_as, test_user_wine  # noqa: E402
from e2e import (CFG, CFG_DATA, Failure, check, cfg_with_address, crlf,  # noqa: E402
                 dismiss_error_box, keys, log, model_file, poll, reg_flag, screenshot, type_text,
                 wait_error_box, x_window, x_window_exists)

CONTROLS = ["edit", "ok", "cancel", "checkbox"]  # in tab order
MB = 1 << 20


# ---------------------------------------------------------------------------------------------------------
# Files: compared by hash, so ten megabytes never end up in a message


def digest(data):
    return hashlib.sha256(data).hexdigest()


def snapshot(inst, ignore=()):
    """Every file below models/ (relpath -> (sha256, size, mtime)), leaving out the relpaths in `ignore`."""
    files = {}
    for folder, _, names in os.walk(inst.models):
        for name in names:
            path = os.path.join(folder, name)
            relpath = os.path.relpath(path, inst.models)
            if relpath in ignore:
                continue
            h = hashlib.sha256()
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(MB), b""):
                    h.update(block)
            st = os.stat(path)
            files[relpath] = (h.hexdigest(), st.st_size, st.st_mtime_ns)
    return files


def first_difference(path, expected):
    with open(path, "rb") as f:
        found = f.read()
    at = next((i for i, (a, b) in enumerate(zip(found, expected)) if a != b), min(len(found), len(expected)))
    return "%d bytes, expected %d; first difference at byte %d: found %r, expected %r" % (
        len(found), len(expected), at, found[max(at - 20, 0):at + 20], expected[max(at - 20, 0):at + 20])


def expect_files(inst, before, changed=None, ignore=()):
    """The files in `changed` (relpath -> bytes) hold exactly those bytes, every other file is untouched
    (bytes and mtime), and no file appeared (a temporary file left behind) or vanished."""
    changed = changed or {}
    after = snapshot(inst, ignore)
    check(set(after) == set(before) | set(changed),
          "files appeared or vanished: before %s, after %s" % (sorted(before), sorted(after)))
    for relpath, (sha, size, mtime) in sorted(after.items()):
        path = os.path.join(inst.models, relpath)
        if relpath in changed:
            expected = changed[relpath]
            check(sha == digest(expected), "%s is not as it should be: %s" % (relpath, first_difference(path, expected)))
        else:
            old_sha, old_size, old_mtime = before[relpath]
            check(sha == old_sha, "%s was changed: %d bytes before, %d after" % (relpath, old_size, size))
            check(mtime == old_mtime, "%s was rewritten (mtime changed)" % relpath)


def text_block(size, seed=b""):
    """`size` bytes of printable and 8-bit text without CR, LF or NUL, and without the markers the program
    looks for."""
    pattern = seed + bytes(b for b in range(0x20, 0x100) if b != 0x7f)
    return (pattern * (size // len(pattern) + 1))[:size]


# ---------------------------------------------------------------------------------------------------------
# The dialog, driven by keys


def focus_to(s, name):
    """Moves the focus to the control `name` with Tab from wherever it is."""
    now = s.dialog().focused()
    check(now is not None, "no control of the dialog has the focus")
    tabs = (CONTROLS.index(name) - CONTROLS.index(now)) % len(CONTROLS)
    if tabs:
        s.keys(*(["Tab"] * tabs))
    s.focus_on(name)


def set_address(s, text):
    focus_to(s, "edit")
    s.keys("Home", "shift+End")
    type_text(s.dialog_wid, text)
    poll(lambda: s.dialog().edit["text"] == text, "the typed address %r in the field" % text)


def tick(s):
    focus_to(s, "checkbox")
    s.keys("space")
    poll(lambda: s.dialog().checkbox["check"] == 1, "the ticked box")


def press_ok(s):
    focus_to(s, "ok")
    s.keys("Return")


def expect_error(s, message):
    """The error box with exactly this text; dismissed, after which the dialog must still be open."""
    wait_error_box(s, message)
    dismiss_error_box(s)
    s.expect_still_open("the error box")


def expect_flag(wine, value):
    """The AlwaysOnTop value: ("REG_SZ", "1"), or None when it must not exist."""
    found = reg_flag(wine.reg_dump())
    check(found == value, "AlwaysOnTop should be %s, is %s" % (value, found))


def config_path(s):
    """The configuration file's path as the program shows it: the executable's folder, as Wine names it."""
    return "%s\\%s" % (s.wine.windows_path(s.inst.prog), CFG)


CFG_REL = os.path.join("prog", CFG)


# ---------------------------------------------------------------------------------------------------------
# Faults: a tiny file system, a file held by another program, DOS attributes


def put_on_tmpfs(s, size):
    """Moves the installation's models/ folder onto a tmpfs of `size` bytes of its own; unmounted at the end
    of the case. Skips the case when mounting is refused."""
    models = s.inst.models
    saved = models + ".saved"
    os.rename(models, saved)
    os.mkdir(models)
    try:
        proc = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % size, "tmpfs", models],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        refused = proc.returncode != 0 and proc.stdout.decode(errors="replace").strip()
    except OSError as e:  # no mount command at all
        refused = str(e)
    if refused:
        os.rmdir(models)
        os.rename(saved, models)
        raise Skipped("cannot mount a tmpfs (%s)" % refused)
    s.cleanups.append(lambda: unmount(models))
    shutil.copytree(saved, models, dirs_exist_ok=True)  # copy2: the mtimes come along
    shutil.rmtree(saved)


def unmount(path):
    for attempt in range(10):
        if subprocess.run(["umount", path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return
        time.sleep(0.5)  # Wine may take a moment to close the last handle of an ended process
    log("%s still busy: detaching it" % path)
    subprocess.run(["umount", "-l", path], stdin=subprocess.DEVNULL)


def free_bytes(path):
    st = os.statvfs(path)
    return st.f_bavail * st.f_frsize


def fill_disk(path, leave):
    """Writes the file `path` until its file system is full, then shortens it so `leave` bytes are free."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        block = b"\xff" * MB
        size = 0
        while True:
            try:
                size += os.write(fd, block)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
                break
        os.ftruncate(fd, max(size - leave, 0))
    finally:
        os.close(fd)
    free = free_bytes(os.path.dirname(path))
    check(leave <= free < leave + 64 * 1024, "%d bytes free after filling, wanted %d" % (free, leave))
    log("file system full up to %d free bytes" % free)


class Holder:
    """holdfile.exe holding a file open for writing with no sharing, under the same Wine server."""

    def __init__(self, s, path):
        self.s = s
        self.release_path = os.path.join(s.inst.logs, "release-%s" % os.path.basename(path))
        self.out_path = os.path.join(s.inst.logs, "holdfile-%s.out" % os.path.basename(path))
        with open(self.out_path, "wb") as out:
            self.proc = subprocess.Popen(
                [s.wine.wrapper, s.args.holdfile, s.wine.windows_path(path),
                 s.wine.windows_path(s.inst.logs) + "\\" + os.path.basename(self.release_path)],
                cwd=s.inst.logs, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
        s.cleanups.append(self.kill)
        poll(lambda: self.output().startswith("held") or self.proc.poll() is not None,
             "holdfile to open %s" % path, timeout=30)
        check(self.output().startswith("held"), "holdfile could not hold %s: %r" % (path, self.output()))
        log("%s held by holdfile (pid %d)" % (path, self.proc.pid))

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def release(self):
        open(self.release_path, "wb").close()
        try:
            rc = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("holdfile did not let go of its file")
        check(rc == 0, "holdfile ended with %d: %r" % (rc, self.output()))
        log("released")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)


def attrib(s, windows_path, change):
    """Sets or clears one DOS attribute ("+h", "-r", ...) with Wine's attrib, as a Windows user would.
    (Wine's attrib takes one change per call.)"""
    rc, out = s.wine.run(["attrib", change, windows_path])
    check(rc == 0, "attrib %s %s failed: %r" % (change, windows_path, out))


# ---------------------------------------------------------------------------------------------------------
# The cases


def big_config(address=b"192.168.0.1"):
    """A configuration file of about 360 KB in 12000 lines: comments before the address line, channels after it."""
    lines = [b"[ZVS7DRV]"] + [b"; Kanal %05d: Gr\xf6\xdfe und Einheit des Me\xdfwerts" % i for i in range(6000)]
    lines += [b"IPAddress=" + address] + [b"Kanal%d=%d" % (i, i) for i in range(6000)]
    return lines, lines.index(b"IPAddress=" + address)


def case_disk_full_config(s):
    """Disk full while saving the configuration file: "Stream-Schreibfehler.", the old file whole, no
    temporary file left; once there is room, OK again writes it."""
    put_on_tmpfs(s, 4 * MB)
    s.wine.reg_reset()
    lines, index = big_config()
    s.inst.write(CFG_REL, b"\n".join(lines))
    model = model_file(10, 2, 1, 3)
    s.inst.write("anlage.mqx", model.data())
    # Less room than the text grows by (LF becomes CR LF): not even writing over the old file would fit.
    filler = os.path.join(s.inst.models, "voll.bin")
    fill_disk(filler, leave=4 * 1024)
    ignore = {"voll.bin"}
    before = snapshot(s.inst, ignore)
    s.start()
    s.wait_dialog()
    set_address(s, "10.0.0.7")
    press_ok(s)
    expect_error(s, "Stream-Schreibfehler.")
    expect_files(s.inst, before, ignore=ignore)
    expect_flag(s.wine, None)
    os.remove(filler)
    press_ok(s)
    s.program.wait()
    lines[index] = b"IPAddress=10.0.0.7"
    expect_files(s.inst, before, {CFG_REL: crlf(lines)})
    expect_flag(s.wine, ("REG_SZ", "0"))


def case_disk_full_model(s):
    """Disk full while saving a model file: the configuration file is saved, then "Stream-Schreibfehler.";
    the model file whole, no temporary file, the registry not written; with room, OK again patches it."""
    put_on_tmpfs(s, 4 * MB)
    s.wine.reg_reset()
    s.wine.reg_set_flag("0")
    s.inst.write(CFG_REL, CFG_DATA)
    # About 400 KB in 20000 lines ended by LF, which grow by CR: neither a copy nor the rewritten file fits.
    model = model_file(10, 2, 1, 3, tail=20000)
    s.inst.write("anlage.mqx", model.data(b"\n"))
    filler = os.path.join(s.inst.models, "voll.bin")
    fill_disk(filler, leave=16 * 1024)
    ignore = {"voll.bin"}
    before = snapshot(s.inst, ignore)
    s.start()
    s.wait_dialog()
    tick(s)
    press_ok(s)
    expect_error(s, "Stream-Schreibfehler.")
    committed = {CFG_REL: cfg_with_address(b"192.168.0.1")}
    expect_files(s.inst, before, committed, ignore=ignore)
    expect_flag(s.wine, ("REG_SZ", "0"))
    check(s.dialog().checkbox["check"] == 1, "the box should stay as the user set it")
    os.remove(filler)
    press_ok(s)
    s.program.wait()
    expect_files(s.inst, before, dict(committed, **{"anlage.mqx": model.with_flag("1")}))
    expect_flag(s.wine, ("REG_SZ", "1"))


def refused_at_start_and_on_ok(s, message, address):
    """The start shows `message` and the dialog opens with an empty field; OK with `address` typed shows the
    same message again and leaves the dialog open."""
    s.start()
    wait_error_box(s, message)
    dismiss_error_box(s)
    d = s.wait_dialog()
    check(d.edit["text"] == "", "the address field should be empty, shows %r" % d.edit["text"])
    set_address(s, address)
    press_ok(s)
    expect_error(s, message)


def case_held_config(s):
    """ZVS7DRV.CFG held open by another program: the open error at start and on OK, nothing written; once
    it is let go, OK reads the file again and writes its own lines with the typed address."""
    s.wine.reg_reset()
    s.inst.write(CFG_REL, CFG_DATA)
    s.inst.write("anlage.mqx", model_file(10, 2, 1, 3).data())
    before = snapshot(s.inst)
    holder = Holder(s, os.path.join(s.inst.prog, CFG))
    message = "Datei %s kann nicht geöffnet werden." % config_path(s)
    refused_at_start_and_on_ok(s, message, "10.1.2.3")
    expect_files(s.inst, before)
    expect_flag(s.wine, None)
    holder.release()
    press_ok(s)
    s.program.wait()
    expect_files(s.inst, before, {CFG_REL: cfg_with_address(b"10.1.2.3")})
    expect_flag(s.wine, ("REG_SZ", "0"))


def case_held_while_saving(s):
    """Files taken by another program after the dialog opened. ZVS7DRV.CFG held on OK: "Datei ... kann nicht
    erstellt werden.", nothing written. Then a model file held: the configuration file is saved, then "Datei
    anlage.mqx kann nicht geöffnet werden." (bare name), the model file and the stored flag as they were.
    Once both are let go, OK again patches it."""
    s.wine.reg_reset()
    s.wine.reg_set_flag("0")
    s.inst.write(CFG_REL, CFG_DATA)
    model = model_file(10, 2, 1, 3)
    s.inst.write("anlage.mqx", model.data())
    before = snapshot(s.inst)
    s.start()
    s.wait_dialog()
    tick(s)
    holder = Holder(s, os.path.join(s.inst.prog, CFG))
    press_ok(s)
    expect_error(s, "Datei %s kann nicht erstellt werden." % config_path(s))
    expect_files(s.inst, before)
    expect_flag(s.wine, ("REG_SZ", "0"))
    holder.release()

    holder = Holder(s, os.path.join(s.inst.models, "anlage.mqx"))
    press_ok(s)
    expect_error(s, "Datei anlage.mqx kann nicht geöffnet werden.")
    committed = {CFG_REL: cfg_with_address(b"192.168.0.1")}
    expect_files(s.inst, before, committed)
    expect_flag(s.wine, ("REG_SZ", "0"))
    check(s.dialog().checkbox["check"] == 1, "the box should stay as the user set it")
    holder.release()
    press_ok(s)
    s.program.wait()
    expect_files(s.inst, before, dict(committed, **{"anlage.mqx": model.with_flag("1")}))
    expect_flag(s.wine, ("REG_SZ", "1"))


def case_attributes(s):
    """A read-only ZVS7DRV.CFG, then a hidden, a system and a read-only model file (DOS attributes set with
    attrib): "Datei ... kann nicht erstellt werden." each time, the file unchanged; without them OK writes."""
    s.wine.reg_reset()
    s.inst.write(CFG_REL, CFG_DATA)
    model = model_file(10, 2, 1, 3)
    s.inst.write("anlage.mqx", model.data())
    cfg = config_path(s)
    mqx = s.wine.windows_path(os.path.join(s.inst.models, "anlage.mqx"))
    attrib(s, cfg, "+r")
    before = snapshot(s.inst)
    s.start()
    s.wait_dialog()
    set_address(s, "10.0.0.3")
    tick(s)
    press_ok(s)
    expect_error(s, "Datei %s kann nicht erstellt werden." % cfg)
    expect_files(s.inst, before)
    expect_flag(s.wine, None)
    attrib(s, cfg, "-r")
    committed = {CFG_REL: cfg_with_address(b"10.0.0.3")}
    for attribute in ("h", "s", "r"):
        log("model file with attribute %s" % attribute)
        attrib(s, mqx, "+" + attribute)
        press_ok(s)
        expect_error(s, "Datei anlage.mqx kann nicht erstellt werden.")
        expect_files(s.inst, before, committed)
        expect_flag(s.wine, None)
        attrib(s, mqx, "-" + attribute)
    press_ok(s)
    s.program.wait()
    expect_files(s.inst, before, dict(committed, **{"anlage.mqx": model.with_flag("1")}))
    expect_flag(s.wine, ("REG_SZ", "1"))


def case_bad_model_entries(s):
    """Model entries that cannot be patched, one after another in one run: a directory named X.mqx, a file
    without the marker, a file with a NUL byte after its flag line. Each gives its exact message and writes
    nothing of it; with the folder clean, OK writes the setting and closes."""
    s.wine.reg_reset()
    s.inst.write(CFG_REL, CFG_DATA)
    folder = os.path.join(s.inst.models, "X.mqx")
    os.mkdir(folder)
    before = snapshot(s.inst)
    s.start()
    s.wait_dialog()
    tick(s)
    press_ok(s)
    expect_error(s, "Datei X.mqx kann nicht geöffnet werden.")
    committed = {CFG_REL: cfg_with_address(b"192.168.0.1")}
    expect_files(s.inst, before, committed)
    check(os.path.isdir(folder) and not os.listdir(folder), "the directory X.mqx was changed")
    expect_flag(s.wine, None)
    os.rmdir(folder)

    no_marker = model_file(10, 2, 1, 3, marker=b"Bibliothek=vantori.dl")
    no_marker.lines[no_marker.flag_index + 2] = b"Zweite=vantori_dll"
    s.inst.write("ohne.mqx", no_marker.data())
    # With a NUL after the flag line the counts all resolve; only the save can keep the file whole.
    with_nul = model_file(10, 2, 1, 3).data() + b"Rest=\x00verloren\r\n"
    s.inst.write("mitnul.mqx", with_nul)  # not "nul.mqx": Windows reads that name as the NUL device
    cases = [("ohne.mqx", "Listenindex überschreitet das Maximum (%d)" % len(no_marker.lines)),
             ("mitnul.mqx", "Datei mitnul.mqx enthält ein NUL-Byte und wird nicht überschrieben.")]
    for name, message in cases:
        other = [n for n, _ in cases if n != name][0]
        moved = os.path.join(s.inst.tmp, other)
        os.rename(os.path.join(s.inst.models, other), moved)  # one bad file at a time
        before = snapshot(s.inst)
        press_ok(s)
        expect_error(s, message)
        expect_files(s.inst, before, committed)
        expect_flag(s.wine, None)
        os.rename(moved, os.path.join(s.inst.models, other))
    os.remove(os.path.join(s.inst.models, "ohne.mqx"))
    os.remove(os.path.join(s.inst.models, "mitnul.mqx"))
    before = snapshot(s.inst)
    press_ok(s)
    s.program.wait()
    expect_files(s.inst, before, committed)
    expect_flag(s.wine, ("REG_SZ", "1"))


def case_wrong_type(s):
    """AlwaysOnTop stored as REG_DWORD: "Ungültiger Datentyp für 'AlwaysOnTop'" at start (no period after the
    apostrophe), the dialog opens with the address; OK writes the file and the value as REG_SZ."""
    s.wine.reg_reset()
    rc, out = s.wine.run(["reg", "add", "HKCU\\" + e2e.SETTINGS, "/v", "AlwaysOnTop", "/t", "REG_DWORD",
                          "/d", "1", "/f"])
    check(rc == 0, "reg add failed: %r" % out)
    expect_flag(s.wine, ("REG_DWORD", "01000000"))
    s.inst.write(CFG_REL, CFG_DATA)
    s.inst.write("anlage.mqx", model_file(10, 2, 1, 3).data())
    before = snapshot(s.inst)
    s.start()
    wait_error_box(s, "Ungültiger Datentyp für 'AlwaysOnTop'")
    dismiss_error_box(s)
    d = s.wait_dialog()
    check(d.edit["text"] == "192.168.0.1", "the address field shows %r" % d.edit["text"])
    check(d.checkbox["check"] == 0, "the box should be unticked")
    press_ok(s)
    s.program.wait()
    expect_files(s.inst, before, {CFG_REL: cfg_with_address(b"192.168.0.1")})
    expect_flag(s.wine, ("REG_SZ", "0"))


def case_long_lines(s):
    """A 10 MB line before the address line and a 10 MB line before a model file's marker: the address is
    shown and replaced, the flag line patched, every other byte kept."""
    s.wine.reg_reset()
    cfg_lines = [b"[ZVS7DRV]", b";" + text_block(10 * MB - 1), b"IPAddress=192.168.0.1", b"Rack=0"]
    s.inst.write(CFG_REL, b"\n".join(cfg_lines) + b"\n")
    model = model_file(10, 2, 1, 3)
    model.lines[0] = text_block(10 * MB, b"Kommentar=")
    s.inst.write("anlage.mqx", model.data())
    before = snapshot(s.inst)
    s.start()
    d = s.wait_dialog()
    check(d.edit["text"] == "192.168.0.1", "the address field shows %r" % d.edit["text"])
    set_address(s, "10.0.0.10")
    tick(s)
    press_ok(s)
    s.program.wait()
    cfg_lines[2] = b"IPAddress=10.0.0.10"
    expect_files(s.inst, before, {CFG_REL: crlf(cfg_lines), "anlage.mqx": model.with_flag("1")})
    expect_flag(s.wine, ("REG_SZ", "1"))


def case_million_lines(s):
    """A million short lines with mixed terminators and the address line last, unterminated: shown and
    committed byte for byte."""
    s.wine.reg_reset()
    count = 1000000
    lines = [b"K%d=%d" % (i, i % 97) for i in range(count - 1)] + [b"IPAddress=172.16.0.1"]
    terminators = (b"\n", b"\r\n", b"\r")
    data = b"".join(line + terminators[i % 3] for i, line in enumerate(lines[:-1])) + lines[-1]
    s.inst.write(CFG_REL, data)
    before = snapshot(s.inst)
    s.start()
    d = s.wait_dialog()
    check(d.edit["text"] == "172.16.0.1", "the address field shows %r" % d.edit["text"])
    set_address(s, "172.16.0.2")
    press_ok(s)
    s.program.wait()
    lines[-1] = b"IPAddress=172.16.0.2"
    expect_files(s.inst, before, {CFG_REL: crlf(lines)})
    expect_flag(s.wine, ("REG_SZ", "0"))


# ---------------------------------------------------------------------------------------------------------
# Saving under interference: scanners, kills, long paths, huge files, a folder that takes no new file


class Scanner:
    """lockscan.exe watching a folder: every new or changed file there is locked without sharing for `hold`
    ms; poke() has it lock ZVS7DRV.CFG for three times as long."""

    def __init__(self, s, folder, hold):
        logs = s.inst.logs
        self.s = s
        self.poke_path = os.path.join(logs, "scan-poke")
        self.stop_path = os.path.join(logs, "scan-stop")
        self.out_path = os.path.join(logs, "lockscan.out")
        win_logs = s.wine.windows_path(logs)
        with open(self.out_path, "wb") as out:
            self.proc = subprocess.Popen(
                [s.wine.wrapper, s.args.lockscan, s.wine.windows_path(folder), str(hold),
                 win_logs + "\\scan-poke", win_logs + "\\scan-stop"],
                cwd=logs, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
        s.cleanups.append(self.kill)
        poll(lambda: "watching" in self.output(), "lockscan to start", timeout=30)
        self.pokes = 0

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def poke(self):
        open(self.poke_path, "wb").close()
        self.pokes += 1
        poll(lambda: self.output().count("poked") == self.pokes, "lockscan to lock the target", timeout=10)

    def stop(self):
        """Ends the scanner; returns how many locks it took."""
        open(self.stop_path, "wb").close()
        self.proc.wait(timeout=30)
        found = [line for line in self.output().splitlines() if line.startswith("locked ")]
        check(found, "lockscan said nothing at its end: %r" % self.output())
        return int(found[-1].split()[1])

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)


def folder_names(path):
    return sorted(os.listdir(path))


def case_scanner_locks(s):
    """A scanner locks every new or changed file of the program folder for 200 ms, and in every other round
    ZVS7DRV.CFG itself while OK is pressed: OK saves in every round, the file whole, nothing stray. A lock
    that lasts gives "Datei ... kann nicht erstellt werden." after the wait, the old file whole."""
    s.wine.reg_reset()
    s.inst.write(CFG_REL, CFG_DATA)
    scanner = Scanner(s, s.inst.prog, 200)
    for round_ in range(6):
        address = "10.0.%d.%d" % (round_, round_ + 1)
        before = snapshot(s.inst)
        s.start()
        s.wait_dialog()
        set_address(s, address)
        if round_ % 2:
            scanner.poke()
        press_ok(s)
        s.program.wait()
        expect_files(s.inst, before, {CFG_REL: cfg_with_address(address.encode())})
    locks = scanner.stop()
    log("the scanner took %d locks" % locks)
    check(locks >= 9, "the scanner locked only %d files; it should have met every save" % locks)

    before = snapshot(s.inst)
    s.start()
    s.wait_dialog()
    set_address(s, "10.9.9.9")
    holder = Holder(s, os.path.join(s.inst.prog, CFG))
    started = time.monotonic()
    press_ok(s)
    expect_error(s, "Datei %s kann nicht erstellt werden." % config_path(s))
    check(time.monotonic() - started >= 2.0, "the error came before the lock was waited for")
    expect_files(s.inst, before)
    holder.release()
    press_ok(s)
    s.program.wait()
    expect_files(s.inst, before, {CFG_REL: cfg_with_address(b"10.9.9.9")})


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(4 * MB), b""):
            h.update(block)
    return h.hexdigest()


def case_kill_during_save(s):
    """A configuration file of about 100 MB; the program is killed at moments spread over its save, 15 rounds:
    ZVS7DRV.CFG holds the whole old or the whole new text every time, and the next OK removes the leftovers."""
    s.wine.reg_reset()
    lines = [b"[ZVS7DRV]"] + [b"; Kanal %07d: Messwert, Einheit und Grenzen des Kanals ......................" % i
                              for i in range(1300000)] + [b"IPAddress=192.168.0.1"]
    cfg = os.path.join(s.inst.prog, CFG)
    s.inst.write(CFG_REL, b"\n".join(lines))
    log("configuration file of %d MB" % (os.path.getsize(cfg) // MB))

    def new_digest(address):
        lines[-1] = b"IPAddress=" + address.encode()
        return digest(crlf(lines))

    def start_and_press_ok(address):
        s.start()
        try:
            s.wait_dialog()
        except Failure as e:
            # xdotool's search ends with an error when a window it looks at goes away meanwhile (the killed
            # program's, which X clears up late): one more search tells that from a program without a dialog.
            log("searching the dialog again after: %s" % e)
            s.wait_dialog()
        set_address(s, address)
        press_ok(s)
        return time.monotonic()

    pressed = start_and_press_ok("10.0.0.100")
    s.program.wait(timeout=60)
    save_seconds = time.monotonic() - pressed
    check(file_digest(cfg) == new_digest("10.0.0.100"), "the first save did not write the new text")
    log("a save takes %.3f s from OK to the program's end" % save_seconds)

    rounds = 15
    outcomes = {"old": 0, "new": 0}
    for i in range(rounds):
        address = "10.0.1.%d" % i
        old = file_digest(cfg)
        # From right at OK to well past the save's end (the time measured above varies with the cache),
        # closer together early on, so kills fall during the write, around the rename and after it.
        delay = max(1.0, 4 * save_seconds) * (i / (rounds - 1)) ** 2
        pressed = start_and_press_ok(address)
        time.sleep(max(0.0, delay - (time.monotonic() - pressed)))
        s.program.proc.kill()
        killed = time.monotonic() - pressed
        s.program.proc.wait(timeout=20)
        poll(lambda: not x_window_exists(e2e.DIALOG), "the killed program's dialog to go")
        now = file_digest(cfg)
        check(now in (old, new_digest(address)), "round %d: ZVS7DRV.CFG is neither the old nor the new text" % i)
        outcomes["old" if now == old else "new"] += 1
        log("round %d: killed %.3f s after OK; %s file, %d leftovers" % (
            i, killed, "old" if now == old else "new", len(folder_names(s.inst.prog)) - 2))
    log("after the kills: %s" % outcomes)

    pressed = start_and_press_ok("10.0.2.1")
    s.program.wait(timeout=60)
    check(file_digest(cfg) == new_digest("10.0.2.1"), "the last save did not write the new text")
    check(folder_names(s.inst.prog) == sorted([CFG, "spskonfig.exe"]),
          "leftovers after a save: %s" % folder_names(s.inst.prog))


class LongInstallation:
    """The program and its configuration file in a folder whose Windows path is `length` characters long."""

    def __init__(self, inst, length, windows_prefix):
        self.logs = inst.logs
        # Windows sees the Unix path under a drive letter: "Z:" plus the path with back slashes.
        target = length - len(windows_prefix)
        path = os.path.join(inst.models, "lang")
        while len(path) < target:
            room = target - len(path) - 1
            path += "/" + "v" * (room if room <= 100 else min(100, room - 2))
        self.prog = path
        os.makedirs(self.prog)
        self.exe = os.path.join(self.prog, "spskonfig.exe")
        shutil.copyfile(inst.exe, self.exe)


def box_text(s):
    """The text of the one error box that is up."""
    boxes = s.error_boxes()
    check(len(boxes) == 1, "expected one error box, found %d" % len(boxes))
    return " ".join(c["text"] for c in boxes[0]["controls"] if c["class"].lower() == "static" and c["text"])


def check_german_box(s, what):
    """An error box in the program's words (every message of the program names its file first)."""
    text = box_text(s)
    log("%s: error box %r" % (what, text))
    check(text.startswith("Datei ") or text == "Stream-Schreibfehler.", "%s: the box says %r" % (what, text))
    dismiss_error_box(s)


def case_long_paths(s):
    """The program in folders of 240, 250, 262 and 300 characters, started there, the model file in the folder
    above: it starts and OK saves the address and patches the model file, or a German error box comes and the
    files stay as they were; never a crash, never a temporary file left."""
    windows_prefix = s.wine.windows_path("/")[:-1]  # "Z:"
    for length in (240, 250, 262, 300):
        s.wine.reg_reset()
        inst = LongInstallation(s.inst, length, windows_prefix)
        # (winepath cuts longer paths at MAX_PATH, so the length is counted here)
        win_prog = windows_prefix + inst.prog.replace("/", "\\")
        check(len(win_prog) == length, "the folder is %d characters long, not %d" % (len(win_prog), length))
        cfg = os.path.join(inst.prog, CFG)
        with open(cfg, "wb") as f:
            f.write(CFG_DATA)
        model = model_file(10, 2, 1, 3)
        mqx = os.path.join(os.path.dirname(inst.prog), "anlage.mqx")
        with open(mqx, "wb") as f:
            f.write(model.data())
        s.program = e2e.Program(s.wine, inst)
        appeared = poll(lambda: "dialog" if x_window_exists(e2e.DIALOG) else
                        "box" if x_window_exists(e2e.APP_TITLE) and s.error_boxes() else
                        "ended" if not s.program.alive() else None, "the dialog or an error box", timeout=40)
        check(appeared != "ended", "%d characters: the program ended by itself" % length)
        if appeared == "box":
            check_german_box(s, "%d characters, at start" % length)
        else:
            d = s.wait_dialog()
            check(d.edit["text"] == "192.168.0.1", "%d characters: the field shows %r" % (length, d.edit["text"]))
        s.wait_dialog()
        address = b"10.0.3.%d" % (length % 256)
        set_address(s, address.decode())
        tick(s)
        press_ok(s)
        deadline = time.monotonic() + 10
        while s.program.alive() and not s.error_boxes() and time.monotonic() < deadline:
            time.sleep(0.2)
        outcome = "saved"
        if s.program.alive():
            outcome = "refused"
            check(s.error_boxes(), "%d characters: OK neither saved nor showed an error" % length)
            check_german_box(s, "%d characters, on OK" % length)
            s.leave_with_cancel()
        rc = s.program.wait()
        check(rc == 0, "%d characters: the program ended with %d" % (length, rc))
        with open(cfg, "rb") as f:
            data = f.read()
        with open(mqx, "rb") as f:
            model_data = f.read()
        # Neither Windows nor Wine enters a working folder beyond MAX_PATH: Wine starts the program in its
        # Windows folder instead, so the model folder is another one there and this model file stays as it is.
        with open(os.path.join(inst.logs, "program.err"), "rb") as f:
            no_working_folder = b"could not open working directory" in f.read()
        check(no_working_folder == (length >= 260), "%d characters: Wine %s the working folder" % (
            length, "refused" if no_working_folder else "took"))
        if outcome == "saved":
            check(data == cfg_with_address(address), "%d characters: ZVS7DRV.CFG is %r" % (length, data))
            patched = model.data() if no_working_folder else model.with_flag("1")
            check(model_data == patched, "%d characters: the model file is not as it should be" % length)
        else:
            check(data in (CFG_DATA, cfg_with_address(address)), "%d characters: ZVS7DRV.CFG is %r" % (length, data))
            check(model_data == model.data(), "%d characters: the model file was changed" % length)
        for folder in (inst.prog, os.path.dirname(inst.prog)):
            left = [n for n in folder_names(folder) if n.endswith(".spstmp")]
            check(not left, "%d characters: files left: %s" % (length, left))
        log("%d characters: %s" % (length, outcome))
        s.program = None


def case_huge_file(s):
    """A ZVS7DRV.CFG of 1.5 GB (sparse): "Datei ... ist zu groß." at start and on OK, the file unchanged,
    nothing else written."""
    s.wine.reg_reset()
    cfg = os.path.join(s.inst.prog, CFG)
    with open(cfg, "wb") as f:
        f.truncate(1536 * MB)
    os.utime(cfg, (e2e.OLD_TIME, e2e.OLD_TIME))
    before = os.stat(cfg)
    message = "Datei %s ist zu groß." % config_path(s)
    refused_at_start_and_on_ok(s, message, "10.0.0.8")
    after = os.stat(cfg)
    check((after.st_size, after.st_mtime_ns, after.st_ino) == (before.st_size, before.st_mtime_ns, before.st_ino),
          "ZVS7DRV.CFG was changed")
    check(folder_names(s.inst.prog) == sorted([CFG, "spskonfig.exe"]), "files left: %s" % folder_names(s.inst.prog))
    expect_flag(s.wine, None)
    s.leave_with_cancel()


def case_folder_not_writable(s):
    """As an ordinary user: ZVS7DRV.CFG writable by the user in a program folder that is not (a file an
    administrator opened up): OK writes the file in place, with nothing else in the folder."""
    user, prefix = test_user_wine(s)

    s.inst.write(CFG_REL, CFG_DATA)
    cfg = os.path.join(s.inst.prog, CFG)
    for folder in (s.inst.tmp, s.inst.models):
        os.chmod(folder, 0o755)
    os.chown(cfg, user.pw_uid, user.pw_gid)
    os.chmod(cfg, 0o644)
    os.chmod(s.inst.exe, 0o755)
    os.chmod(s.inst.prog, 0o555)  # root's: the user may not create a file in it
    s.cleanups.append(lambda: os.chmod(s.inst.prog, 0o755))
    inode = os.stat(cfg).st_ino

    with open(os.path.join(s.inst.logs, "user-program.out"), "wb") as out:
        proc = run_as(TEST_USER, prefix, ["wine", s.inst.exe], cwd=s.inst.prog, stdout=out, stderr=subprocess.STDOUT)
    s.cleanups.append(lambda: proc.poll() is None and proc.kill())
    wid = x_window(e2e.DIALOG)
    keys(wid, "Home", "shift+End")
    type_text(wid, "10.20.30.40")
    time.sleep(0.5)
    keys(wid, "Return")
    try:
        rc = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after OK (an error box: %s)" % x_window_exists(e2e.APP_TITLE))
    check(rc == 0, "the program ended with %d" % rc)
    with open(cfg, "rb") as f:
        data = f.read()
    check(data == cfg_with_address(b"10.20.30.40"), "ZVS7DRV.CFG is %r" % data)
    check(os.stat(cfg).st_ino == inode, "ZVS7DRV.CFG is a new file: it should have been written in place")
    check(folder_names(s.inst.prog) == sorted([CFG, "spskonfig.exe"]), "files left: %s" % folder_names(s.inst.prog))


CASES = {
    "disk_full_config": case_disk_full_config,
    "disk_full_model": case_disk_full_model,
    "held_config": case_held_config,
    "held_while_saving": case_held_while_saving,
    "attributes": case_attributes,
    "bad_model_entries": case_bad_model_entries,
    "wrong_type": case_wrong_type,
    "long_lines": case_long_lines,
    "million_lines": case_million_lines,
    "scanner_locks": case_scanner_locks,
    "kill_during_save": case_kill_during_save,
    "long_paths": case_long_paths,
    "huge_file": case_huge_file,
    "folder_not_writable": case_folder_not_writable,
}


# ---------------------------------------------------------------------------------------------------------
# Running


if __name__ == "__main__":
    sys.exit(harness.main(__doc__, CASES, CleanupSession.open, lambda args: e2e.Display(), screenshot,
                          more_paths={"holdfile": "holdfile.exe", "lockscan": "lockscan.exe"}, picture="failed-fault-%s.png"))
