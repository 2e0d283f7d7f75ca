"""Model files of our own making for the end-to-end tests and scripts/make-model-file.py.

A model file names the model library on a marker line m; three count lines after it lead to the flag line:
    a at m+5, b at m+a+12, c at m+a+5b+20, flag at m+a+6b+c+79.
Everything else is filler, some of it with 8-bit bytes, so a rewrite that does not keep bytes shows.
tests/support/model_files.h builds the same layout for the C++ tests, benchmarks and fuzz targets.
"""

CRLF = b"\r\n"


class ModelFile:
    """The lines of one model file (bytes, without terminators) and the index of its flag line."""

    def __init__(self, lines, flag_index):
        self.lines = lines
        self.flag_index = flag_index

    def data(self, terminator=CRLF):
        return b"".join(line + terminator for line in self.lines)

    def with_flag(self, flag):
        """The bytes the program should leave after patching: only the flag line differs, all lines CR LF."""
        lines = list(self.lines)
        lines[self.flag_index] = flag.encode("ascii")
        return b"".join(line + CRLF for line in lines)


def model_file(m, a, b, c, flag="0", marker=b"Bibliothek=vantori.dll", count_texts=None, tail=6):
    """Builds a model file with the marker at line m and the counts a, b, c.

    count_texts may give the three count lines' texts in another accepted spelling (" 4", "$2", "0x3"),
    or a text that is no integer at all, to make the file fail.
    """
    p1 = m + 5
    p2 = m + a + 12
    p3 = m + a + 5 * b + 20
    flag_index = m + a + 6 * b + c + 79
    assert m < p1 < p2 < p3 < flag_index, "counts must place the lines in order"
    texts = count_texts or (str(a), str(b), str(c))
    lines = []
    for i in range(flag_index + 1 + tail):
        if i % 7 == 3:
            lines.append(b"Gr\xf6\xdfe %d = \xe4\xfc" % i)  # latin-1 bytes must come back unchanged
        elif i % 11 == 5:
            lines.append(b"")
        else:
            lines.append(b"Eintrag%d=%d" % (i, i * 3))
    lines[m] = marker
    lines[p1] = texts[0].encode("ascii")
    lines[p2] = texts[1].encode("ascii")
    lines[p3] = texts[2].encode("ascii")
    lines[flag_index] = flag.encode("ascii")
    # A second marker after the first: only the first one counts.
    lines[flag_index + 2] = b"Zweite=vantori.dll"
    return ModelFile(lines, flag_index)
