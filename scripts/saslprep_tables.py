#!/usr/bin/env python3
"""Writes src/core/saslprep_tables.cpp: the Unicode 3.2 tables of RFC 3454 that SASLprep (RFC 4013)
uses, taken from Python's stringprep module, as ranges of code points."""
import stringprep
import sys

TABLES = [
    ("kNonAsciiSpace", "C.1.2: spaces other than the ASCII one, mapped to it", [stringprep.in_table_c12]),
    ("kMappedToNothing", "B.1: characters mapped to nothing", [stringprep.in_table_b1]),
    ("kProhibited", "C.1.2, C.2.1, C.2.2, C.3 to C.9: prohibited in the output",
     [stringprep.in_table_c12, stringprep.in_table_c21, stringprep.in_table_c22, stringprep.in_table_c3,
      stringprep.in_table_c4, stringprep.in_table_c5, stringprep.in_table_c6, stringprep.in_table_c7,
      stringprep.in_table_c8, stringprep.in_table_c9]),
    ("kUnassigned", "A.1: unassigned in Unicode 3.2", [stringprep.in_table_a1]),
    ("kRandALCat", "D.1: right-to-left characters", [stringprep.in_table_d1]),
    ("kLCat", "D.2: left-to-right characters", [stringprep.in_table_d2]),
]


def ranges(tests):
    out, start = [], None
    for c in range(0x110000):
        inside = any(t(chr(c)) for t in tests)
        if inside and start is None:
            start = c
        elif not inside and start is not None:
            out.append((start, c - 1))
            start = None
    if start is not None:
        out.append((start, 0x10FFFF))
    return out


def main(path):
    lines = ["// Made by scripts/saslprep_tables.py from Python's stringprep module: the Unicode 3.2",
             "// tables of RFC 3454 that SASLprep (RFC 4013) uses, as the server has them. Do not edit.",
             '#include "core/saslprep_tables.h"', "", "// clang-format off", "namespace saslprep {"]
    for name, what, tests in TABLES:
        rs = ranges(tests)
        lines.append(f"// {what}")
        lines.append(f"const CodeRange {name}[] = {{")
        for a, b in rs:
            lines.append(f"    {{0x{a:04X}, 0x{b:04X}}},")
        lines.append("};")
        lines.append(f"const int {name}Size = {len(rs)};")
        lines.append("")
    lines.append("} // namespace saslprep")
    lines.append("// clang-format on")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/core/saslprep_tables.cpp")
