#!/usr/bin/env python3
"""Packs the release zip: the program, the read-me files in German and English and SHA256SUMS, in one folder.

    make-release-zip.py --exe spskonfig.exe --version 1.0.0 --readme LIESMICH.txt --readme README.txt \
        --source-dir DIR --out spskonfig-1.0.0-win32.zip

The same inputs give the same bytes: entries in a fixed order, each dated SOURCE_DATE_EPOCH (from the
environment, else the last commit of --source-dir, else 1980-01-01), with fixed permissions and compression.
The read-me files get the version filled in, Windows line ends and a UTF-8 byte order mark, so Notepad shows
their umlauts.
"""

import argparse
import hashlib
import os
import subprocess
import sys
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
    files = []
    with open(args.exe, "rb") as f:
        files.append((os.path.basename(args.exe), f.read()))
    for readme in args.readme:
        files.append((os.path.basename(readme), readme_bytes(readme, args.version)))
    sums = "".join("%s *%s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in files)
    files.append(("SHA256SUMS", sums.encode("ascii")))

    date = time.gmtime(max(source_date_epoch(args.source_dir), ZIP_EPOCH))[:6]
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
