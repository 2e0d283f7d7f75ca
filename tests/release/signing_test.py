#!/usr/bin/env python3
"""The signed release package, with a throwaway CA and code-signing certificate made here by openssl.

    signing_test.py --pack scripts/make-release-zip.py --check scripts/check-binary.py -- <make-release-zip args>

Packs the release zip twice with SPSKONFIG_SIGN_P12 and SPSKONFIG_SIGN_PASS set (a second apart, so that only
the fixed signing time can make them equal) and once without, from the one program that the build made.
"""

import argparse
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

PASSWORD = "Prüfung 1!"

EXTENSIONS = """
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""

args = None


def run(command, env=None, **kwargs):
    return subprocess.run(command, env=env, capture_output=True, text=True, **kwargs)


def openssl(*arguments):
    result = run(["openssl", *arguments])
    if result.returncode != 0:
        raise RuntimeError("openssl %s failed:\n%s" % (arguments[0], result.stderr))


def make_ca(folder, name):
    """A self-signed CA: (certificate file, key file)."""
    cert, key = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
            "-subj", "/CN=%s" % name, "-config", os.path.join(folder, "extensions.cnf"), "-extensions", "ca")
    return cert, key


def make_signer_p12(folder, ca_cert, ca_key):
    """A code-signing certificate issued by the CA, with its key and the chain in a PKCS#12 file."""
    key, csr, cert = (os.path.join(folder, "signer" + suffix) for suffix in (".key", ".csr", ".pem"))
    p12 = os.path.join(folder, "signer.p12")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=Test-Signierer",
            "-config", os.path.join(folder, "extensions.cnf"))
    openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-set_serial", "1", "-days", "2",
            "-out", cert, "-extfile", os.path.join(folder, "extensions.cnf"), "-extensions", "signer")
    openssl("pkcs12", "-export", "-inkey", key, "-in", cert, "-certfile", ca_cert, "-out", p12,
            "-passout", "pass:" + PASSWORD)
    return p12


def pack(out, p12=None, password=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("SPSKONFIG_SIGN_")}
    if p12 is not None:
        env["SPSKONFIG_SIGN_P12"] = p12
    if password is not None:
        env["SPSKONFIG_SIGN_PASS"] = password
    return run([sys.executable, args.pack, *args.pack_args, "--out", out], env=env)


def zip_member(path, name):
    with zipfile.ZipFile(path) as archive:
        member = next(n for n in archive.namelist() if n.endswith("/" + name))
        return archive.read(member)


def check_binary_row(exe, prop="Authenticode"):
    """(exit status of check-binary.py, its row of `prop` as [property, wanted, measured, met?])."""
    result = run([args.check, exe])
    rows = [[cell.strip() for cell in line.strip("|\n").split("|")] for line in result.stdout.splitlines()
            if line.startswith("| " + prop)]
    return result.returncode, rows[0] if rows else None


def without_load_config(program):
    """The program with its PE load configuration directory (data directory 10) emptied."""
    data = bytearray(program)
    (pe_header,) = struct.unpack_from("<I", data, 0x3C)
    entry = pe_header + 24 + 96 + 10 * 8  # the 32-bit optional header's data directories start at 96
    data[entry : entry + 8] = bytes(8)
    return bytes(data)


class SignedRelease(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="spskonfig-signing-")
        folder = cls.folder.name
        with open(os.path.join(folder, "extensions.cnf"), "w") as f:
            f.write(EXTENSIONS)
        cls.ca_cert, ca_key = make_ca(folder, "Test-CA")
        cls.other_ca_cert, _ = make_ca(folder, "Andere-CA")
        cls.p12 = make_signer_p12(folder, cls.ca_cert, ca_key)
        # One name in three folders: the zip's folder is named after the file.
        cls.unsigned_zip, *cls.signed_zips = (
            os.path.join(folder, build, "spskonfig-win32.zip") for build in ("unsigned", "signed-1", "signed-2"))
        for out in [cls.unsigned_zip] + cls.signed_zips:
            os.mkdir(os.path.dirname(out))
        result = pack(cls.unsigned_zip)
        assert result.returncode == 0, result.stderr
        for i, out in enumerate(cls.signed_zips):
            if i:
                time.sleep(1.1)  # a later second of the clock: the signing time must not come from it
            result = pack(out, cls.p12, PASSWORD)
            assert result.returncode == 0, result.stderr
        cls.signed_exe = os.path.join(folder, "spskonfig.exe")
        with open(cls.signed_exe, "wb") as f:
            f.write(zip_member(cls.signed_zips[0], "spskonfig.exe"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_signature_verifies_against_its_ca_only(self):
        verified = run(["osslsigncode", "verify", "-CAfile", self.ca_cert, "-in", self.signed_exe])
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        foreign = run(["osslsigncode", "verify", "-CAfile", self.other_ca_cert, "-in", self.signed_exe])
        self.assertNotEqual(foreign.returncode, 0, foreign.stdout)

    def test_two_signings_give_the_same_zip(self):
        with open(self.signed_zips[0], "rb") as a, open(self.signed_zips[1], "rb") as b:
            self.assertTrue(a.read() == b.read(), "the two signed zips differ")

    def test_sha256sums_covers_the_signed_program(self):
        program = zip_member(self.signed_zips[0], "spskonfig.exe")
        self.assertNotEqual(program, zip_member(self.unsigned_zip, "spskonfig.exe"))
        sums = zip_member(self.signed_zips[0], "SHA256SUMS").decode("ascii")
        self.assertIn("%s *spskonfig.exe\n" % hashlib.sha256(program).hexdigest(), sums)

    def test_check_binary_reports_the_signature_and_fails_neither_build(self):
        unsigned_exe = os.path.join(self.folder.name, "unsigned.exe")
        with open(unsigned_exe, "wb") as f:
            f.write(zip_member(self.unsigned_zip, "spskonfig.exe"))
        unsigned_status, unsigned_row = check_binary_row(unsigned_exe)
        signed_status, signed_row = check_binary_row(self.signed_exe)
        self.assertEqual(unsigned_row[2:], ["none", "yes"])
        self.assertRegex(signed_row[2], r"^present, PKCS#7 signed data, \d+ bytes$")
        self.assertEqual(signed_row[3], "yes")
        self.assertEqual(signed_status, unsigned_status, "signing changed check-binary.py's verdict")

    def test_check_binary_requires_the_load_configuration(self):
        program = zip_member(self.unsigned_zip, "spskonfig.exe")
        for name, data, measured, met in (
                ("with.exe", program, r"^\d+ bytes, DependentLoadFlags 0x800 \(LOAD_LIBRARY_SEARCH_SYSTEM32\)$", "yes"),
                ("without.exe", without_load_config(program), r"^none$", "NO")):
            with self.subTest(program=name):
                exe = os.path.join(self.folder.name, name)
                with open(exe, "wb") as f:
                    f.write(data)
                status, row = check_binary_row(exe, "load configuration, DependentLoadFlags")
                self.assertRegex(row[2], measured)
                self.assertEqual(row[3], met)
                if met == "NO":
                    self.assertEqual(status, 1)
                    # The canary is found through the load configuration's security cookie: gone with it.
                    self.assertEqual(check_binary_row(exe, "stack protector")[1][3], "NO")

    def test_a_wrong_or_missing_password_packs_nothing(self):
        for password in ("falsch", None):
            with self.subTest(password=password):
                out = os.path.join(self.folder.name, "refused.zip")
                result = pack(out, self.p12, password)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("SPSKONFIG_SIGN_PASS" if password is None else "signing", result.stderr)
                self.assertFalse(os.path.exists(out) or os.path.exists(out + ".part"))


def main():
    global args
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pack", required=True, help="scripts/make-release-zip.py")
    parser.add_argument("--check", required=True, help="scripts/check-binary.py")
    parser.add_argument("pack_args", nargs=argparse.REMAINDER, help="-- and the arguments of make-release-zip.py")
    args = parser.parse_args()
    if args.pack_args[:1] == ["--"]:
        args.pack_args = args.pack_args[1:]
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
