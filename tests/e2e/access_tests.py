#!/usr/bin/env python3
"""Accessibility of spskonfig.exe, end to end: what a screen reader hears of the dialog (its controls' names,
roles and states through Active Accessibility, read from outside by e2e_probe), and the dialog under a
high-contrast colour scheme (a screenshot checked pixel by pixel against the scheme's colours).

    access_tests.py --wine build/X/wine-run.sh --prefix build/X/wineprefix-e2e --exe build/X/bin/spskonfig.exe
                    --probe build/X/tests/e2e/e2e_probe.exe --out build/X/e2e CASE...

The installation, the Wine runner, the display and the window readers are the end-to-end harness's (e2e.py),
the command line and the run of each case the shared runner's (harness.py).
"""

import collections
import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source folder clean
import e2e  # noqa: E402
import harness  # noqa: E402
from e2e import DIALOG, Session, activate, around, check, check_files, log, screenshot  # noqa: E402

LABEL = "IP-Adresse der benutzten SPS:"

# Active Accessibility's roles and states (oleacc.h).
ROLE_CLIENT = 10
ROLE_TEXT = 42
STATE_FOCUSED = 0x4
STATE_FOCUSABLE = 0x100000

COLORS = "HKCU\\Control Panel\\Colors"
THEME_MANAGER = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager"

# A high-contrast scheme of the test's own, after Windows' "High Contrast Black": a black face, and a colour of
# its own for every other part, so that the picture shows which part each pixel was drawn as.
SCHEME = {
    "ButtonFace": (0, 0, 0),
    "WindowText": (255, 255, 255),
    "ButtonText": (255, 255, 0),
    "Window": (0, 0, 128),
    "Hilight": (0, 255, 255),
    "HilightText": (64, 0, 64),
    "ButtonHilight": (0, 255, 0),
    "ButtonLight": (0, 128, 0),
    "ButtonShadow": (128, 128, 0),
    "ButtonDkShadow": (255, 0, 0),
    "WindowFrame": (255, 0, 255),
    "GrayText": (0, 128, 128),
}


class AccessSession(Session):
    """A case's run that may put a colour scheme in place; the prefix's own comes back at the end."""

    def __init__(self, *args):
        super().__init__(*args)
        self.saved = None

    def reg(self, *args):
        rc, out = self.wine.run(["reg"] + list(args))
        return rc, out.decode("utf-8", "replace")

    def query(self, key, name):
        """The REG_SZ value's text, or None when it is missing."""
        rc, text = self.reg("query", key, "/v", name)
        if rc != 0:
            return None
        for line in text.splitlines():
            parts = line.split(None, 2)
            if len(parts) >= 2 and parts[0] == name and parts[1] == "REG_SZ":
                return parts[2] if len(parts) == 3 else ""
        return None

    def put(self, key, name, text):
        if text is None:
            self.reg("delete", key, "/v", name, "/f")
            return
        rc, out = self.reg("add", key, "/v", name, "/t", "REG_SZ", "/d", text, "/f")
        check(rc == 0, "could not write %s\\%s: %s" % (key, name, out))

    def set_scheme(self, scheme):
        """Sets the scheme's colours as Windows does when the user picks a high-contrast scheme: the system
        colours, and no visual style (Windows turns it off under high contrast; Wine 8 keeps it unless told)."""
        self.saved = [(COLORS, name, self.query(COLORS, name)) for name in scheme]
        self.saved.append((THEME_MANAGER, "ThemeActive", self.query(THEME_MANAGER, "ThemeActive")))
        for name, rgb in scheme.items():
            self.put(COLORS, name, "%d %d %d" % rgb)
        self.put(THEME_MANAGER, "ThemeActive", "0")
        log("high-contrast scheme set; the prefix had %s" % json.dumps(self.saved))

    def clean_up(self):
        if self.saved:
            for key, name, text in self.saved:
                self.put(key, name, text)
            log("the prefix's colours and visual style are back")
        super().clean_up()


def start_dialog(s):
    s.wine.reg_reset()
    e2e.standard_installation(s.inst)
    before = s.inst.snapshot()
    s.start()
    return before, s.wait_dialog()


def leave(s, before):
    s.leave_with_cancel("space")
    check_files(before, s.inst.snapshot(), {})
    e2e.check_nothing_stored(s.wine)


def case_screen_reader(s):
    """A screen reader hears the field by the label before it, the buttons and the check box by their texts."""
    before, d = start_dialog(s)
    heard = s.wine.probe("accessible", DIALOG)
    log("heard: %s" % json.dumps(heard, ensure_ascii=False))
    window = heard["window"]
    check(window.get("name") == DIALOG and window.get("role") == ROLE_CLIENT, "the window is heard as %s" % window)
    # In creation order, which is the order Windows looks in: the label directly before the field names it.
    # Wine 8 gives a static text, a push button and a check box the generic client role (10) and no state but
    # focusable; Windows gives static text (41), push button (43) with the default state (0x100) on OK, and
    # check button (44) with the checked state (0x10) when ticked.
    expected = [
        ("Static", LABEL, ROLE_CLIENT, STATE_FOCUSABLE),
        ("Edit", LABEL, ROLE_TEXT, STATE_FOCUSABLE | STATE_FOCUSED),
        ("Button", "OK", ROLE_CLIENT, STATE_FOCUSABLE),
        ("Button", "Abbrechen", ROLE_CLIENT, STATE_FOCUSABLE),
        ("Button", "Modell immer im Vordergrund", ROLE_CLIENT, STATE_FOCUSABLE),
    ]
    found = [(c["class"], c.get("name"), c.get("role"), c.get("state")) for c in heard["controls"]]
    check(found == expected, "heard %s,\n expected %s" % (found, expected))
    # Each is the control the probe sees with that text, the field the one with the address.
    check([c["hwnd"] for c in heard["controls"]] == [c["hwnd"] for c in d.controls], "the controls differ")
    check(d.edit["text"] == "192.168.0.1", "the field shows %r" % d.edit["text"])
    leave(s, before)


def pixels(path, rect):
    """The colours of `rect` (left, top, right, bottom in screen pixels) in the picture, row by row."""
    width, height = rect[2] - rect[0], rect[3] - rect[1]
    raw = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, rect[0], rect[1]), "+repage",
                          "-depth", "8", "rgb:-"], check=True, stdout=subprocess.PIPE, timeout=30).stdout
    check(len(raw) == width * height * 3, "the picture holds no %dx%d area at %s" % (width, height, rect[:2]))
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def named(colours):
    by_rgb = {rgb: name for name, rgb in SCHEME.items()}
    return ", ".join("%s %s" % (by_rgb.get(rgb, "other"), rgb) for rgb in sorted(colours))


def case_high_contrast(s):
    """Under a high-contrast scheme the dialog draws its face, texts, field and frames in the scheme's colours
    only."""
    s.set_scheme(SCHEME)
    before, d = start_dialog(s)
    activate(s.dialog_wid)
    time.sleep(0.5)  # let it paint
    path = os.path.join(s.args.out, "high-contrast.png")
    screenshot(path)
    screenshot(os.path.join(s.args.out, "high-contrast-crop.png"), around(d.window["rect"]))
    client = pixels(path, d.window["client_on_screen"])
    counts = collections.Counter(client)
    log("colours of the client area: %s" % ", ".join("%s x %d" % (c, n) for c, n in counts.most_common()))
    # A caret or a focus rectangle is drawn by inverting what is below it.
    allowed = set(SCHEME.values()) | {tuple(255 - v for v in rgb) for rgb in SCHEME.values()}
    strange = set(counts) - allowed
    check(not strange, "colours outside the scheme: " + named(strange))
    face = counts.most_common(1)[0][0]
    check(face == SCHEME["ButtonFace"], "the face is %s, not the scheme's ButtonFace" % (face,))
    # Each control on the background of its part, in the colours of its part: a brush or a text colour of the
    # program's own would show here even where it happened to match one of the scheme's colours.
    parts = {
        "label": (next(c for c in d.controls if c["class"].lower() == "static"), "ButtonFace", {"WindowText"}),
        "OK": (d.ok, "ButtonFace", {"ButtonText", "WindowFrame"}),
        "Abbrechen": (d.cancel, "ButtonFace", {"ButtonText"}),
        "field": (d.edit, "Window", {"Hilight", "HilightText"}),
        "check box": (d.checkbox, "ButtonFace", {"WindowText", "Window"}),
    }
    for what, (control, background, drawn) in parts.items():
        colours = collections.Counter(pixels(path, control["rect"]))
        log("%s: %s" % (what, named(colours)))
        check(colours.most_common(1)[0][0] == SCHEME[background],
              "the %s is not on %s: %s" % (what, background, named(colours)))
        for name in drawn:
            check(SCHEME[name] in colours, "the %s shows no %s: %s" % (what, name, named(colours)))
    leave(s, before)


CASES = {
    "screen_reader": case_screen_reader,
    "high_contrast": case_high_contrast,
}


def open_session(args):
    inst = e2e.Installation(args.exe)
    return AccessSession(args, e2e.Wine(args.wine, args.probe, inst.logs), inst)


if __name__ == "__main__":
    sys.exit(harness.main(__doc__, CASES, open_session, lambda args: e2e.Display(), screenshot,
                          picture="failed-access-%s.png"))
