#!/usr/bin/env python3
"""Packs the release zip: the program, the read-me files in German and English and SHA256SUMS, in one folder.

    make-release-zip.py --exe spskonfig.exe --version 1.0.0 --readme LIESMICH.txt --readme README.txt \
        --source-dir DIR --out spskonfig-1.0.0-win32.zip

The same inputs give the same bytes: entries in a fixed order, each dated SOURCE_DATE_EPOCH (from the
environment, else the last commit of --source-dir, else 1980-01-01), with fixed permissions and compression.
The read-me files get the version filled in, Windows line ends and a UTF-8 byte order mark, so Notepad shows
their umlauts.

With SPSKONFIG_SIGN_P12 (a PKCS#12 file: key and certificate chain) and SPSKONFIG_SIGN_PASS (its password) in
the environment, the zip holds the program signed with Authenticode by osslsigncode, and SHA256SUMS covers the
signed bytes. The signing time is SOURCE_DATE_EPOCH too, so the same certificate signs the same bytes.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest date a zip entry can hold


def source_date_epoch(source_dir):
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value:
        return int(value)
    try:
        out = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"], check=True,
                             capture_output=True, text=True).stdout.strip()
        return int(out)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return ZIP_EPOCH


def signing_certificate():
    """(PKCS#12 file, password) from the environment, or None for an unsigned program."""
    p12, password = os.environ.get("SPSKONFIG_SIGN_P12"), os.environ.get("SPSKONFIG_SIGN_PASS")
    if not p12:
        return None
    if password is None:
        sys.exit("make-release-zip: SPSKONFIG_SIGN_P12 is set, SPSKONFIG_SIGN_PASS (its password) is not")
    if not os.path.isfile(p12):
        sys.exit("make-release-zip: SPSKONFIG_SIGN_P12 names no file: %s" % p12)
    return p12, password


def signed_program(exe, certificate, epoch):
    """The program's bytes with an Authenticode signature, signed at `epoch` (no time-stamp server)."""
    p12, password = certificate
    with tempfile.TemporaryDirectory() as folder:
        signed = os.path.join(folder, os.path.basename(exe))
        # The password goes through a pipe, not the command line that every user of the machine can read.
        command = ["osslsigncode", "sign", "-pkcs12", p12, "-readpass", "/dev/stdin", "-h", "sha256",
                   "-n", "SPS-Konfigurierung", "-time", str(epoch), "-in", exe, "-out", signed]
        try:
            result = subprocess.run(command, input=password + "\n", capture_output=True, text=True)
        except OSError as e:
            sys.exit("make-release-zip: cannot run osslsigncode (scripts/setup.sh installs it): %s" % e)
        if result.returncode != 0:
            sys.exit("make-release-zip: signing %s failed:\n%s%s" % (exe, result.stdout, result.stderr))
        with open(signed, "rb") as f:
            return f.read()


def readme_bytes(path, version):
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("@VERSION@", version)
    return b"\xef\xbb\xbf" + text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--readme", action="append", default=[])
    parser.add_argument("--source-dir", default=".")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    folder = os.path.basename(args.out)
    if folder.endswith(".zip"):
        folder = folder[: -len(".zip")]
    epoch = source_date_epoch(args.source_dir)
    certificate = signing_certificate()
    if certificate:
        program = signed_program(args.exe, certificate, epoch)
    else:
        with open(args.exe, "rb") as f:
            program = f.read()
    files = [(os.path.basename(args.exe), program)]
    for readme in args.readme:
        files.append((os.path.basename(readme), readme_bytes(readme, args.version)))
    sums = "".join("%s *%s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in files)
    files.append(("SHA256SUMS", sums.encode("ascii")))

    date = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    partial = args.out + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in files:
            entry = zipfile.ZipInfo("%s/%s" % (folder, name), date_time=date)
            entry.create_system = 3  # Unix, so that the permissions below are what the entry says
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data, compresslevel=9)
    os.replace(partial, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
