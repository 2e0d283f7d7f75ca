#!/usr/bin/env python3
"""Writes a model file of our own making, for the demo installation (the same files the end-to-end tests use).

    make-model-file.py OUTPUT [--flag 0|1] [--marker-line M] [--counts A B C]
                       [--marker TEXT] [--eol crlf|lf] [--tail N]

OUTPUT          the file to write (".mqx" by convention)
--flag          text of the flag line, "0" (default) or "1"
--marker-line   index M of the line that names the model library (default 3)
--counts        the three counts A, B, C (default 2 1 3); they are written at lines M+5, M+A+12 and
                M+A+5B+20, and the flag line is M+A+6B+C+79
--marker        text of the marker line (default "Bibliothek=vantori.dll"); any spelling of
                "vantori.dll" in any letter case is found
--eol           line terminator, "crlf" (default) or "lf"
--tail          number of lines after the flag line (default 6, at least 3)

The file's bytes are Latin-1 (code page 1252). Prints the flag line's index.
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # nothing compiled is left in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from model_files import model_file  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description="Writes a model file with a marker line, counts and a flag line.")
    parser.add_argument("output")
    parser.add_argument("--flag", choices=["0", "1"], default="0")
    parser.add_argument("--marker-line", type=int, default=3)
    parser.add_argument("--counts", type=int, nargs=3, default=[2, 1, 3], metavar=("A", "B", "C"))
    parser.add_argument("--marker", default="Bibliothek=vantori.dll")
    parser.add_argument("--eol", choices=["crlf", "lf"], default="crlf")
    parser.add_argument("--tail", type=int, default=6)
    args = parser.parse_args()
    a, b, c = args.counts
    if args.marker_line < 0 or min(a, b, c) < 0 or args.tail < 3:
        sys.exit("make-model-file: the marker line and the counts must not be negative, the tail at least 3")
    model = model_file(args.marker_line, a, b, c, flag=args.flag, marker=args.marker.encode("latin-1"),
                       tail=args.tail)
    with open(args.output, "wb") as out:
        out.write(model.data(b"\r\n" if args.eol == "crlf" else b"\n"))
    print(model.flag_index)


if __name__ == "__main__":
    main()
