"""What the fault and command-line cases share: Wine as an ordinary user (made by scripts/setup.sh where it
runs as root; as root Wine ignores Unix permissions), and a session with cleanups of its own."""

import fcntl
import hashlib
import os
import pwd
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source folder clean
from harness import Skipped, log  # noqa: E402
from e2e import Session, check, copy_prefix, remove_prefix_copy  # noqa: E402

TEST_USER = "spskonfig-test"


def run_as(user, prefix, args, **popen):
    env = {"HOME": pwd.getpwnam(user).pw_dir, "USER": user, "LOGNAME": user, "PATH": os.environ["PATH"],
           "DISPLAY": os.environ.get("DISPLAY", ""), "WINEPREFIX": prefix, "WINEARCH": "win32", "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": "mscoree,mshtml="}
    return subprocess.Popen(["runuser", "-u", user, "--", "env", "-i"] + ["%s=%s" % kv for kv in env.items()] + args,
                            stdin=subprocess.DEVNULL, **popen)


def quietly_as(user, prefix, args, timeout):
    """Runs a Wine command as `user` in `prefix` to its end, its output nowhere; returns the exit code."""
    return run_as(user, prefix, args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).wait(timeout=timeout)


def test_user():
    """The test user, or Skipped where there is none to run as."""
    if os.getuid() != 0:
        raise Skipped("not root: no other user to run as")
    try:
        return pwd.getpwnam(TEST_USER)
    except KeyError:
        raise Skipped("no user %s (scripts/setup.sh makes it where it runs as root)" % TEST_USER)


def user_template(wrapper):
    """The test user's prefix for the build of the Wine wrapper `wrapper`, which the cases copy: made once, in a
    folder the user owns, one maker at a time; returns its path."""
    user = test_user()
    template = os.path.join(user.pw_dir, "wineprefix-%s" % hashlib.sha1(wrapper.encode()).hexdigest()[:8])
    with open(template + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(template, "system.reg")):
            log("making the Wine prefix of %s (once)" % TEST_USER)
            rc = quietly_as(TEST_USER, template, ["wineboot", "-i"], timeout=150)
            check(rc == 0, "wineboot as %s failed with %d" % (TEST_USER, rc))
            # Its registry written out before anyone copies it.
            quietly_as(TEST_USER, template, ["wineserver", "-w"], timeout=60)
    return template


def test_user_wine(s):
    """The test user and a Wine prefix of the case's own, a copy of the user's prefix (user_template), with a
    Wine server of its own on the case's display; the server is stopped and the copy removed when the case
    ends. Skips where there is no such user to run as."""
    user = test_user()
    template = user_template(s.args.wine)
    try:  # a display with access control lets the user in; the tests' Xvfb lets local users in anyway
        subprocess.run(["xhost", "+si:localuser:" + TEST_USER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        pass
    prefix = copy_prefix(template)

    def stop_and_remove():
        quietly_as(TEST_USER, prefix, ["wineserver", "-k"], timeout=30)
        quietly_as(TEST_USER, prefix, ["wineserver", "-w"], timeout=30)
        remove_prefix_copy(prefix)

    s.cleanups.append(stop_and_remove)
    # A persistent server, warmed: each later Wine start of the case takes a moment, not seconds.
    quietly_as(TEST_USER, prefix, ["wineserver", "-p"], timeout=30)
    quietly_as(TEST_USER, prefix, ["wine", "wineboot", "-i"], timeout=120)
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


if __name__ == "__main__":
    # test_user.py WRAPPER: makes the test user's prefix for that build ahead of the cases (scripts/test.sh does,
    # while other tiers run); nothing where there is no test user.
    try:
        user_template(os.path.abspath(sys.argv[1]))
    except Skipped as e:
        log("no prefix of the test user made: %s" % e)
