#!/usr/bin/env python3
"""End-to-end tests of spskonfig.exe: the program started as a user starts it, driven by keystrokes only.

Each case makes a temporary installation
    <tmp>/models/*.mqx               model files (the parent of the working directory is the model folder)
    <tmp>/models/prog/spskonfig.exe  a copy of the program
    <tmp>/models/prog/ZVS7DRV.CFG    the driver configuration with its address line
starts the program through the build's Wine wrapper from <tmp>/models/prog, waits for the dialog, types with
xdotool, waits for the program to end and then compares every file byte for byte and the registry key
HKEY_CURRENT_USER\\Software\\Tessavik. The program's windows are read (never clicked) with e2e_probe.exe.

    e2e.py --wine build/X/wine-run.sh --prefix build/X/wineprefix-e2e --exe build/X/bin/spskonfig.exe
           --probe build/X/tests/e2e/e2e_probe.exe --out build/X/e2e CASE...      (CASE "all" runs every case; --list names them)

Each run has a display of its own (Xvfb + openbox through scripts/display.sh; --screen WIDTHxHEIGHT gives it
a screen of that size), and each case a Wine prefix of its own: a copy of the made prefix --prefix (made on
first use, --arch and --no-fonts say how) with its own Wine server, started on the run's display and, with
--dpi, at that dpi, stopped and removed after the case. So cases run side by side without sharing a
registry, a Wine server, keystrokes or the focus.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source folder clean
# The model file builder the tests share: tests/support/model_files.py.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import Failure, log  # noqa: E402
from model_files import CRLF, model_file  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DIALOG = "Konfigurierung"
APP_TITLE = "SPS-Konfigurierung"
CFG = "ZVS7DRV.CFG"
REG_ROOT = "Software\\Tessavik"
MORVANE = REG_ROOT + "\\Morvane"
SETTINGS = MORVANE + "\\Settings"
OLD_TIME = 978307200  # 2001-01-01: a rewrite with equal bytes still shows as a new mtime
WAIT_WINDOW = 40      # seconds; a cold Wine prefix takes long for its first window
WAIT_EXIT = 20
# The form's font as the program asks for it: a face and a height at 96 dpi.
FONT_FACE = "MS Sans Serif"
FONT_HEIGHT = -11
PLACE = (751, 401)  # the window's place on a screen that has room for it

# The driver configuration with every kind of terminator, an 8-bit byte and an unterminated last line.
CFG_LINES = [b"[ZVS7DRV]", b"; Treiber f\xfcr S7", b"IPAddress=192.168.0.1", b"Rack=0", b"Slot=2"]
CFG_DATA = b"[ZVS7DRV]\n; Treiber f\xfcr S7\r\nIPAddress=192.168.0.1\nRack=0\rSlot=2"
CFG_ADDRESS_INDEX = 2


def check(condition, message):
    if not condition:
        raise Failure(message)


def crlf(lines):
    return b"".join(line + CRLF for line in lines)


def cfg_with_address(address_bytes):
    lines = list(CFG_LINES)
    lines[CFG_ADDRESS_INDEX] = b"IPAddress=" + address_bytes
    return crlf(lines)


def poll(probe_fn, what, timeout=10.0, interval=0.2):
    """Calls probe_fn until it returns a true value; fails with `what` after the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe_fn()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------------------
# The display, Wine and xdotool


class Display:
    """A display of this run's own: Xvfb + openbox through scripts/display.sh, with a screen of `size`
    (WIDTHxHEIGHT) or the usual one, so that no other test's windows, keystrokes or focus reach it.

    The display lives as long as a bash that waits on its stdin: closing it (or the end of this process) runs
    display_stop, which also reaps Xvfb and openbox.
    """

    def __init__(self, size=None):
        self.keeper = None
        self.size = size

    def ensure(self):
        script = ('unset DISPLAY; source "%s/scripts/display.sh"; display_start %s >&2 || exit 1; '
                  'echo "$DISPLAY"; read -r _; display_stop' % (ROOT, self.size or "1280x1024"))
        self.keeper = subprocess.Popen(["bash", "-c", script], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        display = self.keeper.stdout.readline().decode().strip()
        check(display, "could not start a display")
        os.environ["DISPLAY"] = display
        log("started display " + display)

    def stop(self):
        if self.keeper:
            self.keeper.stdin.close()
            self.keeper.wait(timeout=20)
            self.keeper = None


class Wine:
    """Runs Windows programs through the build's wrapper (which pins the build's prefix)."""

    def __init__(self, wrapper, probe, logdir):
        self.wrapper = wrapper
        self.probe_exe = probe
        self.logdir = logdir
        self.count = 0

    def run(self, args, timeout=60):
        """Runs a Windows program to its end; output goes through files, never through a pipe."""
        self.count += 1
        out_path = os.path.join(self.logdir, "wine%03d.out" % self.count)
        with open(out_path, "wb") as out, open(out_path + ".err", "wb") as err:
            proc = subprocess.Popen([self.wrapper] + args, cwd=self.logdir, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err)
            try:
                rc = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise Failure("wine %s did not end within %d s" % (" ".join(args), timeout))
        with open(out_path, "rb") as f:
            return rc, f.read()

    def probe(self, *args):
        rc, out = self.run([self.probe_exe] + list(args))
        check(rc == 0, "e2e_probe %s failed (%d): %r" % (" ".join(args), rc, out))
        return json.loads(out.decode("utf-8"))

    def windows(self, caption):
        return self.probe("windows", caption)

    def reg_dump(self):
        return self.probe("regdump", REG_ROOT)

    def reg_reset(self):
        rc, out = self.run([self.probe_exe, "regdelete", REG_ROOT])
        check(rc == 0, "could not delete HKCU\\%s: %r" % (REG_ROOT, out))
        check(self.reg_dump() == [], "HKCU\\%s still exists after deleting it" % REG_ROOT)

    def reg_set_flag(self, text):
        rc, _ = self.run([self.probe_exe, "regset", SETTINGS, "AlwaysOnTop", text])
        check(rc == 0, "could not write the setting")

    def info(self):
        return self.probe("info")

    def text_sizes(self):
        """The dialog's control texts measured in the form's font on this screen (see e2e_probe textsize)."""
        return self.probe("textsize", DIALOG, FONT_FACE, str(FONT_HEIGHT))

    def windows_path(self, unix_path):
        rc, out = self.run(["winepath", "-w", unix_path])
        check(rc == 0, "winepath failed for " + unix_path)
        return out.decode("utf-8").strip()


def xdotool(*args, timeout=15):
    try:
        proc = subprocess.run(["xdotool"] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("xdotool %s did not end within %d s" % (" ".join(args), timeout))
    return proc.returncode, proc.stdout.decode()


def x_window(caption, timeout=WAIT_WINDOW):
    """The X window id of the visible window with exactly this caption."""
    rc, out = xdotool("search", "--sync", "--onlyvisible", "--name", "^%s$" % caption, timeout=timeout)
    ids = out.split()
    check(rc == 0 and ids, "no visible window captioned %r" % caption)
    return ids[-1]


def x_window_exists(caption):
    rc, out = xdotool("search", "--onlyvisible", "--name", "^%s$" % caption)
    return rc == 0 and bool(out.split())


def activate(wid):
    rc, _ = xdotool("windowactivate", "--sync", wid)
    check(rc == 0, "could not activate window %s" % wid)


def keys(wid, *names):
    """Brings the window to the front and presses the keys one after another."""
    activate(wid)
    rc, _ = xdotool("key", "--delay", "80", *names)
    check(rc == 0, "xdotool key %s failed" % " ".join(names))


def type_text(wid, text):
    activate(wid)
    rc, _ = xdotool("type", "--delay", "80", text)
    check(rc == 0, "xdotool type failed")


def around(rect, margin=30):
    """A crop box (width, height, x, y) around a window rectangle, with room for the frame."""
    x, y = max(rect[0] - margin, 0), max(rect[1] - margin, 0)
    return rect[2] - x + margin, rect[3] - y + margin, x, y


def grab(target, crop=None):
    """The screen, or the `crop` (width, height, left, top) of it, into `target` (a file, or "rgb:-" for the
    raw pixels, which are returned)."""
    args = ["import", "-window", "root"]
    if crop:
        args += ["-crop", "%dx%d+%d+%d" % crop, "+repage"]
    return subprocess.run(args + [target], check=True, timeout=30, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE).stdout


def screenshot(path, crop=None):
    """A picture of the screen into `path`, put in place whole: cases running side by side may take the same
    picture."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    base, extension = os.path.splitext(path)
    part = "%s.%d%s" % (base, os.getpid(), extension)
    grab(part, crop)
    os.replace(part, path)
    log("screenshot: " + path)


def wait_painted(crop, timeout=5.0):
    """Polls the screen within `crop` until two grabs in a row are the same: the window has painted."""
    last = [None]

    def unchanged():
        pixels = grab("rgb:-", crop)
        same = pixels == last[0]
        last[0] = pixels
        return same

    poll(unchanged, "the window to be painted", timeout=timeout, interval=0.1)


def wine_prefix_sh(*args, env=None):
    """scripts/wine-prefix.sh with these arguments; its output goes nowhere (Wine's helper processes would hold
    a pipe open)."""
    rc = subprocess.run([os.path.join(ROOT, "scripts", "wine-prefix.sh")] + list(args), env=env,
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        timeout=300).returncode
    check(rc == 0, "wine-prefix.sh %s failed with %d" % (" ".join(args), rc))


def copy_prefix(template):
    """A copy of the made prefix `template` for one case, in a new folder of prefix-copies/ beside it (on the same
    file system, for the hard links); returns its path. The folder can be passed by any user (the test user's
    copies lie in that user's home)."""
    copies = os.path.join(os.path.dirname(template), "prefix-copies")
    os.makedirs(copies, exist_ok=True)
    folder = tempfile.mkdtemp(prefix=os.path.basename(template) + ".", dir=copies)
    os.chmod(folder, 0o755)
    path = os.path.join(folder, "prefix")
    wine_prefix_sh("copy", template, path)
    return path


def remove_prefix_copy(path):
    shutil.rmtree(os.path.dirname(path), ignore_errors=True)


class CasePrefix:
    """The case's own Wine prefix: a copy of the made prefix --prefix (made on first use, one maker at a time)
    with a Wine server of its own, started on the run's display and at the case's dpi (Wine takes both when
    its server starts). Every Wine program of the case runs there: the build's wrappers take the prefix
    from SPS_WINE_PREFIX."""

    def __init__(self, args, wine):
        self.options = ["--arch", args.arch] + (["--no-fonts"] if args.no_fonts else [])
        wine_prefix_sh("init", args.prefix, *self.options)
        self.path = copy_prefix(args.prefix)
        os.environ["SPS_WINE_PREFIX"] = self.path
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all")
        self.wine = wine

    def _server(self, *args):
        subprocess.run(["wineserver"] + list(args), env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def start(self, dpi):
        wine_prefix_sh("start", self.path, *self.options)
        if self.wine.info()["dpi"] != dpi:
            rc, _ = self.wine.run(["reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                                   "/d", str(dpi), "/f"], timeout=180)
            check(rc == 0, "could not set the prefix's dpi")
            self.stop()
            wine_prefix_sh("start", self.path, *self.options)
        found = self.wine.info()["dpi"]
        check(found == dpi, "the prefix shows %d dpi, not %d" % (found, dpi))
        log("Wine prefix %s started at %d dpi" % (self.path, dpi))

    def stop(self):
        self._server("-k")
        self._server("-w")

    def remove(self, keep=False):
        self.stop()
        os.environ.pop("SPS_WINE_PREFIX", None)
        if keep:
            log("Wine prefix kept in " + self.path)
        else:
            remove_prefix_copy(self.path)


# ---------------------------------------------------------------------------------------------------------
# The installation and the program


def install_base():
    """Where installations go: below a folder of root's that no other user may change, on a path of such
    folders, as under Program Files. The run with administrator rights refuses folders an ordinary user could
    change, and /tmp is one (Wine shows its mode 1777 as Everyone may write). Elsewhere than as root, the
    temporary folder."""
    if os.geteuid() != 0:
        return None
    base = "/var/lib/spskonfig-e2e"
    os.makedirs(base, mode=0o755, exist_ok=True)
    os.chmod(base, 0o755)
    return base


class Installation:
    def __init__(self, exe):
        self.tmp = tempfile.mkdtemp(prefix="spskonfig-e2e.", dir=install_base())
        self.models = os.path.join(self.tmp, "models")
        self.prog = os.path.join(self.models, "prog")
        self.logs = os.path.join(self.tmp, "logs")
        os.makedirs(self.prog)
        os.makedirs(self.logs)
        self.exe = os.path.join(self.prog, "spskonfig.exe")
        shutil.copyfile(exe, self.exe)
        os.utime(self.exe, (OLD_TIME, OLD_TIME))

    def write(self, relpath, data):
        path = os.path.join(self.models, relpath)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (OLD_TIME, OLD_TIME))
        return path

    def snapshot(self):
        """Every file below models/ with its bytes and mtime."""
        files = {}
        for folder, _, names in os.walk(self.models):
            for name in names:
                path = os.path.join(folder, name)
                st = os.stat(path)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, self.models)] = (f.read(), st.st_mtime_ns)
        return files

    def remove(self):
        for folder, _, names in os.walk(self.tmp):
            for name in names:
                os.chmod(os.path.join(folder, name), 0o644)
        shutil.rmtree(self.tmp, ignore_errors=True)


def check_files(before, after, changed):
    """Files in `changed` (relpath -> bytes) hold exactly those bytes; every other file is untouched."""
    check(set(after) == set(before) | set(changed),
          "files appeared or vanished: before %s, after %s" % (sorted(before), sorted(after)))
    for relpath, (data, mtime) in sorted(after.items()):
        if relpath in changed:
            expected = changed[relpath]
            check(data == expected, "%s differs:\n  expected %r\n  found    %r" % (relpath, expected, data))
        else:
            old = before[relpath]
            check(data == old[0], "%s was changed:\n  before %r\n  after  %r" % (relpath, old[0], data))
            check(mtime == old[1], "%s was rewritten (mtime changed)" % relpath)


class Program:
    """The program under test, started from its folder through the wrapper."""

    def __init__(self, wine, inst):
        self.out = open(os.path.join(inst.logs, "program.out"), "wb")
        self.err = open(os.path.join(inst.logs, "program.err"), "wb")
        self.proc = subprocess.Popen([wine.wrapper, inst.exe], cwd=inst.prog, stdin=subprocess.DEVNULL,
                                     stdout=self.out, stderr=self.err)
        log("started spskonfig.exe (pid %d) in %s" % (self.proc.pid, inst.prog))

    def alive(self):
        return self.proc.poll() is None

    def wait(self, timeout=WAIT_EXIT):
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s" % timeout)
        log("the program ended with exit code %d" % rc)
        return rc

    def kill(self):
        if self.alive():
            log("killing the program (pid %d)" % self.proc.pid)
            self.proc.kill()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        self.out.close()
        self.err.close()


# ---------------------------------------------------------------------------------------------------------
# The dialog and the error box, as e2e_probe sees them


class Dialog:
    def __init__(self, window):
        self.window = window
        self.controls = window["controls"]

    def _find(self, cls, text=None):
        for c in self.controls:
            if c["class"].lower() == cls.lower() and (text is None or c["text"] == text):
                return c
        return None

    @property
    def edit(self):
        return self._find("Edit")

    @property
    def ok(self):
        return self._find("Button", "OK")

    @property
    def cancel(self):
        return self._find("Button", "Abbrechen")

    @property
    def checkbox(self):
        return self._find("Button", "Modell immer im Vordergrund")

    def tab_order(self):
        return [self.edit, self.ok, self.cancel, self.checkbox]

    def focused(self):
        """The name of the control with the keyboard focus, or None."""
        for name, c in zip(("edit", "ok", "cancel", "checkbox"), self.tab_order()):
            if c and c["hwnd"] == self.window["focus"]:
                return name
        return None


class Session:
    """One case's run: the installation, the program and its windows."""

    def __init__(self, args, wine, inst):
        self.args = args
        self.wine = wine
        self.inst = inst
        self.program = None
        self.dialog_wid = None
        self.prefix = None

    @classmethod
    def open(cls, args):
        inst = Installation(args.exe)
        return cls(args, Wine(args.wine, args.probe, inst.logs), inst)

    def start(self):
        self.program = Program(self.wine, self.inst)

    def begin(self):
        """Makes the case's own Wine prefix and starts its server, at the case's dpi."""
        self.prefix = CasePrefix(self.args, self.wine)
        self.prefix.start(getattr(self.args, "dpi", 96))

    def clean_up(self):
        """What a kind of session leaves to undo after the program (nothing here)."""

    def end(self, keep=False):
        """Ends the program, cleans up, stops the case's Wine and removes its prefix and the installation, or
        keeps them for a look."""
        if self.program:
            self.program.kill()
        self.clean_up()
        if self.prefix:
            self.prefix.remove(keep)
        if keep:
            log("installation and logs kept in " + self.inst.tmp)
        else:
            self.inst.remove()

    def dialog(self):
        """The dialog as it is now; fails unless exactly one visible dialog of the program is there."""
        found = [w for w in self.wine.windows(DIALOG) if w["visible"]]
        check(len(found) == 1, "expected one visible dialog %r, found %d" % (DIALOG, len(found)))
        d = Dialog(found[0])
        for name, c in zip(("edit", "OK", "Abbrechen", "check box"), d.tab_order()):
            check(c is not None, "the dialog has no %s: %s" % (name, d.controls))
        return d

    def wait_dialog(self):
        self.dialog_wid = x_window(DIALOG)
        return self.dialog()

    def error_boxes(self):
        """Visible message boxes captioned with the application's title (the hidden application window
        carries the same caption and is left out)."""
        boxes = []
        for w in self.wine.windows(APP_TITLE):
            r = w["rect"]
            if w["visible"] and r[2] > r[0] and r[3] > r[1]:
                boxes.append(w)
        return boxes

    def keys(self, *names):
        keys(self.dialog_wid, *names)

    def focus_on(self, name):
        poll(lambda: self.dialog().focused() == name, "the focus on the %s" % name, timeout=5)

    def leave_with_cancel(self, key="space"):
        """Moves the focus to Abbrechen with Tab from wherever it is and presses it."""
        d = self.dialog()
        order = ["edit", "ok", "cancel", "checkbox"]
        now = d.focused()
        log("focus before leaving: %s" % now)
        check(now is not None, "no control of the dialog has the focus")
        tabs = (order.index("cancel") - order.index(now)) % len(order)
        if tabs:
            self.keys(*(["Tab"] * tabs))
        self.focus_on("cancel")
        self.keys(key)
        self.program.wait()

    def expect_still_open(self, what, watch=1.0):
        """Watches for a wrong reaction for `watch` seconds: the program ending, the dialog going, an error box."""
        deadline = time.monotonic() + watch
        while True:
            check(self.program.alive(), "the program ended after " + what)
            check(x_window_exists(DIALOG), "the dialog is gone after " + what)
            check(not self.error_boxes(), "an error box appeared after " + what)
            if time.monotonic() > deadline:
                return
            time.sleep(0.1)


# ---------------------------------------------------------------------------------------------------------
# Registry expectations


def reg_flag(dump):
    """The AlwaysOnTop value as (type, data), or None."""
    for key in dump:
        if key["key"] == SETTINGS:
            for v in key["values"]:
                if v["name"] == "AlwaysOnTop":
                    return v["type"], v["data"]
    return None


def check_flag_written(wine, text):
    dump = wine.reg_dump()
    check(reg_flag(dump) == ("REG_SZ", text),
          "expected AlwaysOnTop = REG_SZ %r, the registry holds %s" % (text, json.dumps(dump)))


def check_nothing_stored(wine):
    """At most the keys that reading the setting creates: Software\\Tessavik and Morvane, no values."""
    dump = wine.reg_dump()
    keys_found = {k["key"] for k in dump}
    check(keys_found <= {REG_ROOT, MORVANE}, "unexpected keys: %s" % json.dumps(dump))
    check(all(not k["values"] for k in dump), "unexpected values: %s" % json.dumps(dump))


# ---------------------------------------------------------------------------------------------------------
# The cases


def standard_installation(inst):
    inst.write(os.path.join("prog", CFG), CFG_DATA)


def case_edit_address(s):
    """Edit the address, press Enter: the file holds the old lines with CR LF and the new address."""
    s.wine.reg_reset()
    standard_installation(s.inst)
    s.inst.write("anlage.mqx", model_file(10, 2, 1, 3).data())
    before = s.inst.snapshot()
    s.start()
    d = s.wait_dialog()
    check(d.edit["text"] == "192.168.0.1", "the address field shows %r" % d.edit["text"])
    check(d.focused() == "edit", "the edit field should have the focus at start, not %s" % d.focused())
    s.keys("Home", "shift+End")
    type_text(s.dialog_wid, "10.0.0.5")
    poll(lambda: s.dialog().edit["text"] == "10.0.0.5", "the typed address in the field")
    s.keys("Return")
    s.program.wait()
    check_files(before, s.inst.snapshot(), {os.path.join("prog", CFG): cfg_with_address(b"10.0.0.5")})
    check_flag_written(s.wine, "0")


def case_ok_unchanged(s):
    """OK without a change rewrites the same address; 8-bit text goes through the system's code page."""
    s.wine.reg_reset()
    acp = s.wine.info()["acp"]
    codec = "cp%d" % acp
    lines = ["IPAddress = 192.168.0.1 (Halle Süd)".encode(codec), b"Timeout=500"]
    s.inst.write(os.path.join("prog", CFG), b"\n".join(lines))
    s.inst.write("anlage.mqx", model_file(3, 1, 2, 0).data())
    before = s.inst.snapshot()
    s.start()
    d = s.wait_dialog()
    check(d.edit["text"] == " 192.168.0.1 (Halle Süd)", "the address field shows %r" % d.edit["text"])
    s.keys("Return")
    s.program.wait()
    expected = crlf(["IPAddress= 192.168.0.1 (Halle Süd)".encode(codec), b"Timeout=500"])
    check_files(before, s.inst.snapshot(), {os.path.join("prog", CFG): expected})
    check_flag_written(s.wine, "0")


def two_models(inst, flag):
    """Two model files in the model folder, each with its own counts, and a decoy in the program folder."""
    first = model_file(10, 2, 1, 3, flag=flag)
    second = model_file(4, 4, 2, 3, flag=flag, marker=b"Modul=C:\\Modelle\\VANTORI.DLL",
                        count_texts=(" 4", "$2", "0x3"))
    inst.write("halle1.mqx", first.data())
    inst.write("Halle2.MQX", second.data())
    inst.write(os.path.join("prog", "decoy.mqx"), first.data())
    inst.write("liesmich.txt", b"kein Modell\r\n")
    return {"halle1.mqx": first, "Halle2.MQX": second}


def toggle_case(s, preset, presses, expect_flag, expect_patch):
    s.wine.reg_reset()
    if preset is not None:
        s.wine.reg_set_flag(preset)
    standard_installation(s.inst)
    models = two_models(s.inst, "1" if preset == "1" else "0")
    before = s.inst.snapshot()
    s.start()
    d = s.wait_dialog()
    initially = 1 if preset == "1" else 0
    check(d.checkbox["check"] == initially, "the check box starts as %s" % d.checkbox["check"])
    s.keys("Tab", "Tab", "Tab")
    s.focus_on("checkbox")
    s.keys(*(["space"] * presses))
    want = initially ^ (presses % 2)
    poll(lambda: s.dialog().checkbox["check"] == want, "the check box to show %d" % want)
    s.keys("Return")
    s.program.wait()
    changed = {os.path.join("prog", CFG): cfg_with_address(b"192.168.0.1")}
    if expect_patch:
        for name, model in models.items():
            changed[name] = model.with_flag(expect_flag)
    check_files(before, s.inst.snapshot(), changed)
    check_flag_written(s.wine, expect_flag)


def case_tick_box(s):
    """Tick the box with two model files present and confirm: both patched at their own flag line."""
    toggle_case(s, preset=None, presses=1, expect_flag="1", expect_patch=True)


def case_untick_box(s):
    """A stored "1" shows a ticked box; untick and confirm: both model files get "0"."""
    toggle_case(s, preset="1", presses=1, expect_flag="0", expect_patch=True)


def case_tick_untick(s):
    """Tick and untick again before OK: no model file touched, the value is still written."""
    toggle_case(s, preset=None, presses=2, expect_flag="0", expect_patch=False)


def cancel_setup(s):
    s.wine.reg_reset()
    standard_installation(s.inst)
    two_models(s.inst, "0")
    return s.inst.snapshot()


def case_cancel_space(s):
    """Escape and Enter with Shift, Ctrl or Alt do nothing; Space on Abbrechen ends without writing."""
    before = cancel_setup(s)
    s.start()
    s.wait_dialog()
    s.keys("Escape")
    s.expect_still_open("Escape")
    for combo in ("shift+Return", "ctrl+Return", "alt+Return"):
        s.keys(combo)
        s.expect_still_open(combo)
    s.leave_with_cancel("space")
    check_files(before, s.inst.snapshot(), {})
    check_nothing_stored(s.wine)


def case_cancel_enter(s):
    """Type a new address and tick the box, then Enter on the focused Abbrechen: nothing is written."""
    before = cancel_setup(s)
    s.start()
    s.wait_dialog()
    s.keys("Home", "shift+End")
    type_text(s.dialog_wid, "10.9.8.7")
    s.keys("Tab", "Tab", "Tab", "space")
    poll(lambda: s.dialog().checkbox["check"] == 1, "the ticked box")
    s.keys("shift+Tab")
    s.focus_on("cancel")
    s.keys("Return")
    s.program.wait()
    check_files(before, s.inst.snapshot(), {})
    check_nothing_stored(s.wine)


def case_close_box(s):
    """Alt+F4 (the close box) ends without writing; a stored value stays as it was."""
    s.wine.reg_reset()
    s.wine.reg_set_flag("1")
    standard_installation(s.inst)
    two_models(s.inst, "1")
    before = s.inst.snapshot()
    reg_before = s.wine.reg_dump()
    s.start()
    d = s.wait_dialog()
    check(d.checkbox["check"] == 1, "a stored \"1\" should tick the box")
    s.keys("Tab", "Tab", "Tab", "space")
    poll(lambda: s.dialog().checkbox["check"] == 0, "the unticked box")
    s.keys("alt+F4")
    s.program.wait()
    check_files(before, s.inst.snapshot(), {})
    check(s.wine.reg_dump() == reg_before, "the registry changed: %s" % json.dumps(s.wine.reg_dump()))


def wait_error_box(s, expected_text):
    """Waits for the error box, checks it exactly, saves a picture, and returns it."""
    box = poll(lambda: s.error_boxes(), "an error box captioned %r" % APP_TITLE, timeout=WAIT_WINDOW)
    check(len(box) == 1, "expected one error box, found %d" % len(box))
    box = box[0]
    log("error box: %s" % json.dumps(box, ensure_ascii=False))
    check(box["class"] == "#32770", "the error box is no message box (class %r)" % box["class"])
    texts = [c["text"] for c in box["controls"] if c["class"].lower() == "static" and c["text"]]
    check(texts == [expected_text], "the error box says %r, expected %r" % (texts, expected_text))
    buttons = [c["text"] for c in box["controls"] if c["class"].lower() == "button" and c["visible"]]
    check(buttons == ["OK"], "the error box's buttons are %r" % buttons)
    icons = [c for c in box["controls"] if c.get("icon") and c["visible"]]
    check(len(icons) == 1, "the error box shows no icon")
    # The owner is the application's window (same title, no size), not the dialog.
    owner = box["owner"]
    check(owner is not None and owner["caption"] == APP_TITLE,
          "the error box's owner should be the application window, is %s" % json.dumps(owner))
    return box


def dismiss_error_box(s):
    wid = x_window(APP_TITLE)
    keys(wid, "Return")
    poll(lambda: not s.error_boxes(), "the error box to close")


def readonly_error(s):
    """A read-only ZVS7DRV.CFG, a new address and a ticked box; OK shows the error box, which is checked and
    dismissed. Returns the files as they were before the run."""
    s.wine.reg_reset()
    standard_installation(s.inst)
    models = two_models(s.inst, "0")
    os.chmod(os.path.join(s.inst.prog, CFG), 0o444)
    before = s.inst.snapshot()
    message = "Datei %s\\%s kann nicht erstellt werden." % (s.wine.windows_path(s.inst.prog), CFG)
    s.start()
    d = s.wait_dialog()
    s.keys("Home", "shift+End")
    type_text(s.dialog_wid, "10.0.0.9")
    s.keys("Tab", "Tab", "Tab", "space")
    poll(lambda: s.dialog().checkbox["check"] == 1, "the ticked box")
    s.keys("shift+Tab", "shift+Tab", "shift+Tab")
    s.focus_on("edit")
    s.keys("Return")
    box = wait_error_box(s, message)
    check(box["pid"] == d.window["pid"], "the error box belongs to another process")
    screenshot(os.path.join(s.args.out, "error-box.png"), around(box["rect"]))
    dismiss_error_box(s)
    s.expect_still_open("the error box")
    d = s.dialog()
    check(d.edit["text"] == "10.0.0.9" and d.checkbox["check"] == 1,
          "the dialog lost the user's input: %r, box %s" % (d.edit["text"], d.checkbox["check"]))
    check_files(before, s.inst.snapshot(), {})
    check_nothing_stored(s.wine)
    return before, models


def case_error_readonly(s):
    """A read-only ZVS7DRV.CFG: OK shows the error box; after it the dialog is still open, nothing written."""
    before, _ = readonly_error(s)
    s.leave_with_cancel("space")
    check_files(before, s.inst.snapshot(), {})
    check_nothing_stored(s.wine)


def case_error_retry(s):
    """After the error box the user makes the file writable and presses OK again: now everything is written."""
    before, models = readonly_error(s)
    os.chmod(os.path.join(s.inst.prog, CFG), 0o644)
    s.focus_on("edit")
    s.keys("Return")
    s.program.wait()
    changed = {os.path.join("prog", CFG): cfg_with_address(b"10.0.0.9")}
    for name, model in models.items():
        changed[name] = model.with_flag("1")
    check_files(before, s.inst.snapshot(), changed)
    check_flag_written(s.wine, "1")


def case_error_bad_model(s):
    """A model file with a count that is no integer: the address is saved, then the error box; the model
    file and the registry stay untouched and the dialog stays open."""
    s.wine.reg_reset()
    standard_installation(s.inst)
    s.inst.write("kaputt.mqx", model_file(2, 1, 1, 1, count_texts=("1", "zwei", "1")).data())
    before = s.inst.snapshot()
    s.start()
    s.wait_dialog()
    s.keys("Tab", "Tab", "Tab", "space")
    poll(lambda: s.dialog().checkbox["check"] == 1, "the ticked box")
    s.keys("Return")
    wait_error_box(s, "'zwei' ist kein gültiger Integerwert.")
    dismiss_error_box(s)
    s.expect_still_open("the error box")
    check(s.dialog().checkbox["check"] == 1, "the box should stay as the user set it")
    committed = {os.path.join("prog", CFG): cfg_with_address(b"192.168.0.1")}
    check_files(before, s.inst.snapshot(), committed)
    check_nothing_stored(s.wine)
    s.leave_with_cancel("space")
    check_files(before, s.inst.snapshot(), committed)
    check_nothing_stored(s.wine)


def case_missing_config(s):
    """Without ZVS7DRV.CFG the start shows "... kann nicht geöffnet werden." and the dialog opens empty."""
    s.wine.reg_reset()
    s.inst.write("anlage.mqx", model_file(10, 2, 1, 3).data())
    before = s.inst.snapshot()
    message = "Datei %s\\%s kann nicht geöffnet werden." % (s.wine.windows_path(s.inst.prog), CFG)
    s.start()
    wait_error_box(s, message)
    dismiss_error_box(s)
    d = s.wait_dialog()
    check(d.edit["text"] == "", "the address field should be empty, shows %r" % d.edit["text"])
    s.leave_with_cancel("space")
    check_files(before, s.inst.snapshot(), {})
    check_nothing_stored(s.wine)


def case_screenshot(s):
    """The dialog as the user sees it: texts, size, focus; a picture of it in the build folder."""
    s.wine.reg_reset()
    standard_installation(s.inst)
    before = s.inst.snapshot()
    dpi = s.wine.info()["dpi"]
    s.start()
    d = s.wait_dialog()
    w = d.window
    log("dialog: %s" % json.dumps(w, ensure_ascii=False))
    check(w["caption"] == DIALOG, "caption %r" % w["caption"])
    client = (w["client"][2] - w["client"][0], w["client"][3] - w["client"][1])
    want = (round(292 * dpi / 96), round(101 * dpi / 96))
    check(client == want, "client area %s, expected %s at %d dpi" % (client, want, dpi))
    labels = [c["text"] for c in d.controls if c["class"].lower() == "static"]
    check(labels == ["IP-Adresse der benutzten SPS:"], "labels %r" % labels)
    check(d.focused() == "edit", "the focus is on %s at start" % d.focused())
    apps = [a for a in s.wine.windows(APP_TITLE) if a["pid"] == w["pid"]]
    log("application windows: %s" % json.dumps(apps, ensure_ascii=False))
    activate(s.dialog_wid)
    wait_painted(around(w["rect"]))
    screenshot(os.path.join(s.args.out, "dialog.png"))
    screenshot(os.path.join(s.args.out, "dialog-crop.png"), around(w["rect"]))
    s.leave_with_cancel("space")
    check_files(before, s.inst.snapshot(), {})
    check_nothing_stored(s.wine)


def mul_div(value, dpi):
    """Scales a length at 96 dpi as the program does (MulDiv: rounded half away from zero)."""
    return (value * dpi + 48) // 96


def intersect(a, b):
    return max(a[0], b[0]) < min(a[2], b[2]) and max(a[1], b[1]) < min(a[3], b[3])


def inside(inner, outer):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def check_texts_fit(s, d):
    """Every control shows its whole text: the text measured in the form's own font fits the control less what
    the control draws around it; no control covers another or leaves the client area."""
    sizes = s.wine.text_sizes()
    dpi = sizes["dpi"]
    log("texts in %s at %d dpi: %s" % (sizes["face"], dpi, json.dumps(sizes["controls"], ensure_ascii=False)))
    # Drawn around the text at 96 dpi: a push button's frame and focus rectangle (4 on each side), an edit
    # field's border and inner margin (4 on each side), a check box's box (13) and the gap after it (4).
    around_text = {"OK": 2 * 4, "Abbrechen": 2 * 4, "Modell immer im Vordergrund": 13 + 4}
    by_hwnd = {c["hwnd"]: c for c in sizes["controls"]}
    client = d.window["client_on_screen"]
    for c in d.controls:
        r = c["rect"]
        width, height = r[2] - r[0], r[3] - r[1]
        text_width, text_height = by_hwnd[c["hwnd"]]["size"]
        room = mul_div(around_text.get(c["text"], 2 * 4 if c["class"].lower() == "edit" else 0), dpi)
        check(text_width + room <= width and text_height <= height,
              "%r needs %d x %d (text %d x %d), the control is %d x %d at %d dpi"
              % (c["text"], text_width + room, text_height, text_width, text_height, width, height, dpi))
        check(inside(r, client), "%r at %s leaves the client area %s" % (c["text"], r, client))
    for i, a in enumerate(d.controls):
        for b in d.controls[i + 1:]:
            check(not intersect(a["rect"], b["rect"]), "%r %s and %r %s overlap" % (a["text"], a["rect"], b["text"],
                                                                                   b["rect"]))
    return sizes


def work_area_of(s, rect):
    """The work area that holds the window's top-left corner, or the first one."""
    areas = s.wine.info()["work_areas"]
    for area in areas:
        if area[0] <= rect[0] < area[2] and area[1] <= rect[1] < area[3]:
            return area
    return areas[0]


def case_fit(s):
    """Every control's text fits in the form's own font, at this prefix's face and dpi; a picture of it."""
    s.wine.reg_reset()
    standard_installation(s.inst)
    before = s.inst.snapshot()
    s.start()
    d = s.wait_dialog()
    w = d.window
    log("dialog: %s" % json.dumps(w, ensure_ascii=False))
    dpi = check_texts_fit(s, d)["dpi"]
    client = (w["client"][2], w["client"][3])
    check(client[0] >= mul_div(292, dpi) and client[1] >= mul_div(101, dpi), "client area %s at %d dpi" % (client, dpi))
    check(inside(w["rect"], work_area_of(s, w["rect"])), "the window %s leaves the work area" % w["rect"])
    check(d.focused() == "edit", "the focus is on %s at start" % d.focused())
    activate(s.dialog_wid)
    wait_painted(around(w["rect"]))
    screenshot(os.path.join(s.args.out, "fit-%s-%ddpi.png" % (s.args.tag, dpi)), around(w["rect"]))
    s.leave_with_cancel("space")
    check_files(before, s.inst.snapshot(), {})
    check_nothing_stored(s.wine)


def case_screen(s):
    """The window keeps its place when it fits the work area, else moves just enough into it; still usable."""
    s.wine.reg_reset()
    standard_installation(s.inst)
    s.start()
    d = s.wait_dialog()
    r = d.window["rect"]
    work = work_area_of(s, r)
    log("window %s, work area %s" % (r, work))
    width, height = r[2] - r[0], r[3] - r[1]
    want = (max(work[0], min(PLACE[0], work[2] - width)), max(work[1], min(PLACE[1], work[3] - height)))
    check(tuple(r[:2]) == want, "the window is at %s, expected %s in the work area %s" % (r[:2], want, work))
    check(inside(r, work), "the window %s leaves the work area %s" % (r, work))
    if PLACE[0] + width <= work[2] and PLACE[1] + height <= work[3]:
        check(tuple(r[:2]) == PLACE, "the window left its place %s on a screen with room for it" % (PLACE,))
    check_texts_fit(s, d)
    activate(s.dialog_wid)
    wait_painted(around(r))
    screenshot(os.path.join(s.args.out, "screen-%s.png" % s.args.tag))
    # The moved window takes keys as ever: OK with Enter writes the file and the setting.
    before = s.inst.snapshot()
    s.keys("Return")
    s.program.wait()
    check_files(before, s.inst.snapshot(), {os.path.join("prog", CFG): cfg_with_address(b"192.168.0.1")})
    check_flag_written(s.wine, "0")


def case_registry_location(s):
    """Tick the box and confirm: the system's own reg.exe finds the value under
    HKCU\\Software\\Tessavik\\Morvane\\Settings, and nothing lies under Wow6432Node."""
    wow64 = s.wine.info()["wow64"]
    log("the 32-bit programs run %s" % ("under WoW64" if wow64 else "on a 32-bit system"))
    check(wow64 == (s.args.arch == "win64"), "a %s prefix where 32-bit programs %s under WoW64"
          % (s.args.arch, "run" if wow64 else "do not run"))
    toggle_case(s, preset=None, presses=1, expect_flag="1", expect_patch=True)

    def reg_query(*args):
        rc, out = s.wine.run(["reg", "query"] + list(args))
        return rc, out.decode("utf-8", "replace")

    if wow64:
        # Only the 64-bit view has this key: the reg.exe below is the system's native one, not a 32-bit copy.
        rc, text = reg_query("HKLM\\Software\\Wow6432Node")
        check(rc == 0, "reg.exe does not see the 64-bit registry view: %r" % text)
    rc, text = reg_query("HKCU\\" + SETTINGS, "/v", "AlwaysOnTop")
    check(rc == 0 and "AlwaysOnTop" in text and "REG_SZ" in text and text.split()[-1] == "1",
          "reg query of HKCU\\%s gave %d: %r" % (SETTINGS, rc, text))
    for redirected in ("Software\\Wow6432Node\\Tessavik", "Software\\Classes\\Wow6432Node\\Tessavik"):
        rc, text = reg_query("HKCU\\" + redirected)
        check(rc != 0, "HKCU\\%s exists: %r" % (redirected, text))


CASES = {
    "edit_address": case_edit_address,
    "ok_unchanged": case_ok_unchanged,
    "tick_box": case_tick_box,
    "untick_box": case_untick_box,
    "tick_untick": case_tick_untick,
    "cancel_space": case_cancel_space,
    "cancel_enter": case_cancel_enter,
    "close_box": case_close_box,
    "error_readonly": case_error_readonly,
    "error_retry": case_error_retry,
    "error_bad_model": case_error_bad_model,
    "missing_config": case_missing_config,
    "screenshot": case_screenshot,
    "fit": case_fit,
    "screen": case_screen,
    "registry_location": case_registry_location,
}


def add_options(parser):
    parser.add_argument("--dpi", type=int, default=96, help="the dpi of the case's prefix (default 96)")
    parser.add_argument("--screen", help="WIDTHxHEIGHT: a display of its own with a screen of this size")
    parser.add_argument("--tag", default="default", help="names the screenshots of the fit and screen cases")


if __name__ == "__main__":
    sys.exit(harness.main(__doc__, CASES, Session.open, lambda args: Display(args.screen), screenshot,
                         add_options=add_options))
