"""What the fault and command-line cases share: Wine as an ordinary user (made by scripts/setup.sh where it
runs as root; as root Wine ignores Unix permissions), and a session with cleanups of its own."""

import hashlib
import os
import pwd
import subprocess

from harness import Skipped, log
from e2e import Session, check

TEST_USER = "spskonfig-test"


def run_as(user, prefix, args, **popen):
    env = {"HOME": pwd.getpwnam(user).pw_dir, "USER": user, "LOGNAME": user, "PATH": os.environ["PATH"],
           "DISPLAY": os.environ["DISPLAY"], "WINEPREFIX": prefix, "WINEARCH": "win32", "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": "mscoree,mshtml="}
    return subprocess.Popen(["runuser", "-u", user, "--", "env", "-i"] + ["%s=%s" % kv for kv in env.items()] + args,
                            stdin=subprocess.DEVNULL, **popen)


def test_user_wine(s):
    """The test user and a Wine prefix of its own for this build's Wine (made once, in a folder the user owns);
    the user's Wine server is stopped when the case ends. Skips where there is no such user to run as."""
    if os.getuid() != 0:
        raise Skipped("not root: no other user to run as")
    try:
        user = pwd.getpwnam(TEST_USER)
    except KeyError:
        raise Skipped("no user %s (scripts/setup.sh makes it where it runs as root)" % TEST_USER)
    prefix = os.path.join(user.pw_dir, "wineprefix-%s" % hashlib.sha1(s.args.wine.encode()).hexdigest()[:8])
    try:  # a display with access control lets the user in; the tests' Xvfb lets local users in anyway
        subprocess.run(["xhost", "+si:localuser:" + TEST_USER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        pass
    s.cleanups.append(lambda: run_as(TEST_USER, prefix, ["wineserver", "-k"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL).wait(timeout=30))
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        log("making the Wine prefix of %s (once)" % TEST_USER)
        rc = run_as(TEST_USER, prefix, ["wineboot", "-i"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL).wait(timeout=150)
        check(rc == 0, "wineboot as %s failed with %d" % (TEST_USER, rc))
    return user, prefix


class CleanupSession(Session):
    """A harness session with cleanups of its own (helper processes, mounts, the test user's Wine server), run
    after the program ends."""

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
