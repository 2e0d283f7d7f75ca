#!/usr/bin/env python3
"""Fault tests of spskonfig.exe, end to end: the program under Wine, driven by keystrokes, meets a full disk,
files held open by another program, refused attributes, a directory named like a model file, a broken model
file, a registry value of the wrong type, a 10 MB line and a million lines. Each case checks the exact text
of the error box, that the dialog stays open after it, that every file is byte for byte as it was or as it
should be (compared by hash), that no temporary file is left behind and what the registry holds.

Where the dialog stays open the case then removes the fault and presses OK again, which must write
everything, so a fault never loses the user's input or leaves the installation half written.

    fault_tests.py --wine build/X/wine-run.sh --exe build/X/bin/spskonfig.exe
                   --probe build/X/tests/e2e/e2e_probe.exe --holdfile build/X/tests/e2e/holdfile.exe
                   --out build/X/e2e CASE...     (CASE "all" runs every case; --list names them)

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
from e2e import (CFG, CFG_DATA, Failure, Session, check, cfg_with_address, crlf,  # noqa: E402
                 dismiss_error_box, log, model_file, poll, reg_flag, screenshot, type_text,
                 wait_error_box)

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


def case_held_config(s):
    """ZVS7DRV.CFG held open by another program: the open error at start and on OK, nothing written; once
    it is let go, OK reads the file again and writes its own lines with the typed address."""
    s.wine.reg_reset()
    s.inst.write(CFG_REL, CFG_DATA)
    s.inst.write("anlage.mqx", model_file(10, 2, 1, 3).data())
    before = snapshot(s.inst)
    holder = Holder(s, os.path.join(s.inst.prog, CFG))
    message = "Datei %s kann nicht geöffnet werden." % config_path(s)
    s.start()
    wait_error_box(s, message)
    dismiss_error_box(s)
    d = s.wait_dialog()
    check(d.edit["text"] == "", "the address field should be empty, shows %r" % d.edit["text"])
    set_address(s, "10.1.2.3")
    press_ok(s)
    expect_error(s, message)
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
}


# ---------------------------------------------------------------------------------------------------------
# Running


class FaultSession(Session):
    """A harness session with cleanups of its own (helper processes, mounts), run after the program ends."""

    def __init__(self, args, wine, inst):
        super().__init__(args, wine, inst)
        self.cleanups = []

    def clean_up(self):
        for cleanup in reversed(self.cleanups):
            try:
                cleanup()
            except Exception as e:
                log("cleanup failed: %s" % e)
        self.cleanups = []


if __name__ == "__main__":
    sys.exit(harness.main(__doc__, CASES, FaultSession.open, lambda args: e2e.Display(), screenshot,
                          more_paths={"holdfile": "holdfile.exe"}, picture="failed-fault-%s.png"))
