#!/usr/bin/env python3
"""Writes the expected bytes of the JSON writers, as Python's json module produces them.

Run from anywhere: python3 make_fixtures.py. The test reads the files this writes;
it never runs Python.

cases.jsonl    one line per case: ["name", value], ASCII-only with \\u escapes, so that
               reading it also exercises escapes and surrogate pairs
compact.jsonl  json.dumps(value, separators=(',', ':'), ensure_ascii=False), UTF-8
sorted.jsonl   the same with every object's keys in UTF-16 code unit order
"""

import json
import math
import pathlib
import random
import struct

HERE = pathlib.Path(__file__).resolve().parent

CASES = [
    ("null", None),
    ("true", True),
    ("false", False),
    ("empty string", ""),
    ("ascii", "hello, world"),
    ("every control character", "".join(chr(c) for c in range(0x20))),
    ("quote backslash slash", "\"\\/"),
    ("DEL and line separators", "\x7f\u2028\u2029\u0085"),
    ("non-ASCII", "é ß Ω 中文 ñ"),
    ("astral", "\U0001F600\U0001D11E\U00010000\U0010FFFF"),
    ("BMP edges", "\u0080\u07ff\u0800\ud7ff\ue000\ufffd\uffff"),
    ("NUL", "a\x00b"),
    ("zero", 0),
    ("minus one", -1),
    ("int64 max", 2**63 - 1),
    ("int64 min", -(2**63)),
    ("just above int64", 2**63),
    ("just below int64", -(2**63) - 1),
    ("huge integers", [10**40, -(10**40), 2**64, 2**200]),
    ("reals", [
        0.0, -0.0, 1.0, -1.0, 1.5, 0.1, 0.2 + 0.1, 100.0, 3.141592653589793,
        1e15, 1e16, 1e17, 9999999999999998.0, 123456789012345.0, 1234567890123456.0,
        12345678901234567.0, 0.001, 0.0001, 0.00001, 1.5e-07, 1e22, 1e23, 1e100,
        5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -1.25e-300, 6.02214076e23,
    ]),
    ("nested empties", [[], {}, [[]], [{}], {"a": {}}, {"": []}, [[[[]]]]]),
    ("key order kept", {"b": 1, "a": 2, "A": 3, "_": 4, "-": 5}),
    # Code unit order puts the surrogate pair (D83D...) before U+E000 and U+FFFF;
    # code point order puts U+1F600 last.
    ("code unit versus code point keys", {"\uffff": 1, "\U0001F600": 2, "\ue000": 3, "a": 4, "": 5}),
    ("keys needing escapes", {"\n": 1, "\"": 2, "\\": 3, "\x01": 4, "é": 5}),
    ("nested unsorted objects", [{"z": {"y": [{"b": None, "a": True}], "x": -0.5}, "m": []}]),
    ("booking", {
        "id": "01J8Z3K5V6",
        "property": "Chalet Ségur",
        "guest": "Zoë O'Brien \U0001F3E1",
        "nights": 7,
        "amountMinor": 184500,
        "rate": 0.125,
        "tags": ["summer", "direct", ""],
        "payments": [{"kind": "deposit", "minor": 50000}, {"kind": "balance", "minor": 134500}],
        "note": "Line one\nLine two\tTabbed",
        "cancelled": False,
        "refund": None,
    }),
]


def random_reals():
    """Doubles from random bit patterns, and doubles near the switch between
    positional and scientific form, with a fixed seed so the files are stable."""
    rng = random.Random(20240501)
    reals = []
    while len(reals) < 300:
        value = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
        if math.isfinite(value):
            reals.append(value)
    for _ in range(300):
        reals.append(rng.uniform(1, 10) * 10.0 ** rng.randint(-7, 18) * rng.choice((1, -1)))
    return reals


CASES.append(("random reals", random_reals()))


def code_unit_key(key):
    # Big-endian UTF-16 bytes compare in code unit order.
    return key.encode("utf-16-be", "surrogatepass")


def sorted_by_code_unit(value):
    if isinstance(value, dict):
        return {k: sorted_by_code_unit(value[k]) for k in sorted(value, key=code_unit_key)}
    if isinstance(value, list):
        return [sorted_by_code_unit(v) for v in value]
    return value


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def main():
    inputs, compacts, sorts = [], [], []
    for name, value in CASES:
        inputs.append(json.dumps([name, value], ensure_ascii=True))
        compacts.append(compact(value))
        sorts.append(compact(sorted_by_code_unit(value)))
        by_python = json.dumps(value, separators=(",", ":"), ensure_ascii=False, sort_keys=True)
        if name != "code unit versus code point keys":
            # Everywhere else the two orders agree, which cross-checks the reordering.
            assert sorts[-1] == by_python, name
        else:
            assert sorts[-1] != by_python, name
    for file_name, lines in (("cases.jsonl", inputs), ("compact.jsonl", compacts),
                             ("sorted.jsonl", sorts)):
        # newline="" and explicit "\n": U+2028 and U+0085 stay inside their lines.
        with open(HERE / file_name, "w", encoding="utf-8", newline="") as out:
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
