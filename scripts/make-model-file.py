#!/usr/bin/env python3
"""Writes a model file of our own making, for the demo installation and for tests.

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
--tail          number of lines after the flag line (default 5)

The other lines are plain "Name=Value" entries. The file's bytes are Latin-1 (code page 1252).
Prints the flag line's index.
"""
import argparse
import sys


def model_lines(flag, m, a, b, c, marker, tail):
    count_lines = {m + 5: str(a), m + a + 12: str(b), m + a + 5 * b + 20: str(c)}
    flag_index = m + a + 6 * b + c + 79
    lines = []
    for i in range(flag_index + 1 + tail):
        if i == m:
            lines.append(marker)
        elif i in count_lines:
            lines.append(count_lines[i])
        elif i == flag_index:
            lines.append(flag)
        else:
            lines.append("Element%d=%d" % (i, i * 7 % 100))
    return lines, flag_index


def main():
    parser = argparse.ArgumentParser(description="Writes a model file with a marker line, counts and a flag line.")
    parser.add_argument("output")
    parser.add_argument("--flag", choices=["0", "1"], default="0")
    parser.add_argument("--marker-line", type=int, default=3)
    parser.add_argument("--counts", type=int, nargs=3, default=[2, 1, 3], metavar=("A", "B", "C"))
    parser.add_argument("--marker", default="Bibliothek=vantori.dll")
    parser.add_argument("--eol", choices=["crlf", "lf"], default="crlf")
    parser.add_argument("--tail", type=int, default=5)
    args = parser.parse_args()
    a, b, c = args.counts
    if args.marker_line < 0 or a < 0 or b < 0 or c < 0:
        sys.exit("make-model-file: the marker line and the counts must not be negative")
    lines, flag_index = model_lines(args.flag, args.marker_line, a, b, c, args.marker, args.tail)
    eol = "\r\n" if args.eol == "crlf" else "\n"
    with open(args.output, "wb") as out:
        out.write("".join(line + eol for line in lines).encode("latin-1"))
    print(flag_index)


if __name__ == "__main__":
    main()
