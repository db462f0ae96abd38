"""Prints Python's strict-JSON verdict (1 valid, 2 invalid, 3 deeper than 32) for each corpus line."""
import ast
import json
import sys


def reject_constant(name):
    raise ValueError(name)


def depth(v):
    if isinstance(v, dict):
        return 1 + max([depth(x) for x in v.values()] + [0])
    if isinstance(v, list):
        return 1 + max([depth(x) for x in v] + [0])
    return 0


def strings(v):
    if isinstance(v, dict):
        for k, x in v.items():
            yield k
            yield from strings(x)
    elif isinstance(v, list):
        for x in v:
            yield from strings(x)
    elif isinstance(v, str):
        yield v


def verdict(data):
    try:
        text = data.decode("utf-8")  # strict: no surrogates, no overlong forms
    except UnicodeDecodeError:
        return 2
    if text.startswith("\ufeff"):
        return 2
    try:
        value = json.loads(text, parse_constant=reject_constant)
    except (ValueError, RecursionError):
        return 2
    # Python keeps lone surrogates and NUL from \u escapes; the scanner refuses both.
    for s in strings(value):
        if "\x00" in s or any(0xD800 <= ord(c) <= 0xDFFF for c in s):
            return 2
    return 3 if depth(value) > 32 else 1


for line in open(sys.argv[1], encoding="ascii"):
    line = line.rstrip("\n")
    if line.startswith("# "):
        continue
    data = ast.literal_eval("b'" + line.replace("'", "\\'") + "'")
    print(verdict(data), data.hex())
