#!/usr/bin/env python3
# Writes python_cases.input (one JSON text per line, keys in arbitrary order,
# every non-ASCII character escaped) and python_cases.expected (the same values
# as Python's sorted compact dump with raw UTF-8), line by line; and the same
# pair python_key_cases.* for values whose map keys are not ASCII.
# Run from this directory: python3 make_python_cases.py
import json

cases = [
    None,
    True,
    False,
    "",
    [],
    {},
    "plain",
    "caf\u00e9 \u6771\u4eac \u0416 \U0001F600 \U00010348 \U0010FFFF",
    "\u0000\u0001\u0007\u0008\t\n\u000b\u000c\r\u001f \u007f \u0080 \u2028\u2029",
    "quote \" backslash \\ slash / <>&'",
    "\ufeff\ufffd\ue000\uffff",
    {"b": "1", "a": "2", "A": "3", "_": "4", "-": "5"},
    {"z": None, "y": True, "x": False, "w": [], "v": {}},
    {"key.with:colon": "a", "key-with-hyphen": "b", "key_with_underscore": "c", "9": "d", "0": "e"},
    ["\U0001F600", {"emoji": "\U0001F600\U0001F601", "cjk": "\u4e2d\u6587"}, ["\u00e9", ["\u00e8"]]],
    {"outer": {"inner": {"deep": ["x", {"b": "\u00df", "a": "\u03a9"}]}}, "list": [None, True, "\U0001D11E"]},
    {"operation": {"origin": "ab" * 32, "seq": "18446744073709551615", "changes": [
        {"entity": "expenses", "key": {"id": "0190f1a2-7b3c-7d4e-8f5a-6b7c8d9e0f1a"},
         "unit": "configuration", "action": "set",
         "value": {"note": "Reparatur K\u00fcche \u2013 50\u202f%", "amount": "-1250"}}]}},
]

# Keys outside the protocol's key alphabet: non-ASCII, astral and mixed. Their
# UTF-16 code unit order equals Python's code point order (no key from
# U+E000..U+FFFF next to an astral one), so sort_keys gives the sorted bytes.
key_cases = [
    {"\u00e9t\u00e9": "summer", "ete": "plain", "\u00c9t\u00e9": "upper"},
    {"\U0001F600": "grin", "\U0001D11E": "clef", "a": "ascii", "\u4e2d": "cjk"},
    {"outer": {"\u0416": ["\U00010348", {"\u00df": None, "ss": True}]}},
    [{"\U0010FFFF": "last", "\U00010000": "first", "\u07ff": "two-byte"}],
    {"K\u00fcche": {"Stra\u00dfe": "12", "\u2013": "dash", "\U0001F3E1": ""}},
]


def write_pair(name, values):
    with open(name + ".input", "w", encoding="ascii", newline="\n") as inputs, \
            open(name + ".expected", "w", encoding="utf-8", newline="\n") as expected:
        for value in values:
            inputs.write(json.dumps(value, ensure_ascii=True) + "\n")
            expected.write(json.dumps(value, sort_keys=True, separators=(",", ":"),
                                      ensure_ascii=False) + "\n")


write_pair("python_cases", cases)
write_pair("python_key_cases", key_cases)
