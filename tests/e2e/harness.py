"""The runner the end-to-end scripts share: the command line, the display, each case in a session of its own
with a screenshot when it fails, and the exit code (1 when a case failed, 77 when every case asked for was
skipped, 0 otherwise).

A script calls main() with its cases (name -> function of a session; the first line of the function's doc
string names it in --list) and a function that opens a session for the parsed arguments. A session has
`begin()`, run before the case, which makes the case's own Wine prefix (a copy of --prefix) and starts its
server, and `end(keep)`, run after it whatever happened, which ends the program, cleans up, stops the case's
Wine and removes its prefix and the installation unless `keep`.
"""

import argparse
import os
import signal
import sys
import traceback

SKIPPED = 77

# The paths every script's command line needs, and what each one names.
PATHS = {
    "wine": "the build's wine-run.sh",
    "prefix": "the made Wine prefix each case copies (made here when missing)",
    "exe": "spskonfig.exe",
    "probe": "e2e_probe.exe",
    "out": "folder for screenshots",
}


class Failure(Exception):
    """A check of a case did not hold."""


class Skipped(Exception):
    """A case cannot set up its fault on this machine (no right to mount, for one)."""


def log(message):
    print(message, flush=True)


def title(case):
    return case.__doc__.strip().split("\n")[0]


def run_case(args, name, case, open_session, screenshot, picture):
    """Runs one case in a session of its own; returns "passed", "failed" or "skipped"."""
    s = open_session(args)
    log("== %s: %s" % (name, title(case)))
    result = "failed"
    try:
        s.begin()
        case(s)
        result = "passed"
    except Skipped as e:
        log("SKIPPED %s: %s" % (name, e))
        result = "skipped"
    except Failure as e:
        log("FAILED %s: %s" % (name, e))
    except Exception:
        log("FAILED %s with an error in the harness:\n%s" % (name, traceback.format_exc()))
    finally:
        if result == "failed":
            try:
                screenshot(os.path.join(args.out, picture % name))
            except Exception as e:  # the picture only helps; the failure is already reported
                log("no screenshot of the failure: %s" % e)
        s.end(keep=result == "failed" and args.keep_failed)
    log("%s %s" % (result.upper(), name))
    return result


def main(doc, cases, open_session, open_display, screenshot, more_paths=None, add_options=None,
         picture="failed-%s.png"):
    """Runs the cases the command line names (or "all") on the display `open_display(args)` gives; returns the
    exit code. `more_paths` (name -> what it names) are paths the script needs besides PATHS; `add_options`
    adds the script's own options to the parser (paths among them with type=os.path.abspath); `picture` is
    the name pattern of a failed case's screenshot in --out."""
    paths = dict(PATHS, **(more_paths or {}))
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    for path, what in paths.items():
        parser.add_argument("--" + path, type=os.path.abspath, help=what)
    parser.add_argument("--arch", choices=("win32", "win64"), default="win32", help="the kind of prefix --prefix is")
    parser.add_argument("--no-fonts", action="store_true", help="--prefix has no copy of Wine's fonts")
    parser.add_argument("--keep-failed", action="store_true",
                        help="keep the installation and the Wine prefix of a failed case")
    if add_options:
        add_options(parser)
    parser.add_argument("--list", action="store_true", help="name the cases")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    if args.list:
        for name, case in cases.items():
            print("%-18s %s" % (name, title(case)))
        return 0
    names = list(cases) if args.cases == ["all"] else args.cases
    unknown = [n for n in names if n not in cases]
    if not names or unknown or not all(getattr(args, path) for path in paths):
        parser.error("give %s and known cases (unknown: %s)" % (", ".join("--" + p for p in paths), unknown))
    # ctest's timeout sends SIGTERM: end through the finally blocks so no Wine process or mount stays behind.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    display = open_display(args)
    try:
        display.ensure()
        results = {n: run_case(args, n, cases[n], open_session, screenshot, picture) for n in names}
    except Failure as e:
        log("FAILED: %s" % e)
        results = {n: "failed" for n in names}
    finally:
        display.stop()
    failed = [n for n, r in results.items() if r == "failed"]
    if failed:
        log("failed: " + " ".join(failed))
        return 1
    return SKIPPED if all(r == "skipped" for r in results.values()) else 0
