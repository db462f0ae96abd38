"""Prints Python's strict-JSON verdict (1 valid, 2 invalid, 3 deeper than 32) and the hex of the text,
for each corpus line and for a fixed set of random mutations of them."""
import ast
import json
import random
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


def deep_at(text):
    """Index where a 33rd level of nesting opens, or None."""
    depth, in_string, escaped = 0, False, False
    for i, c in enumerate(text):
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c in "[{":
            depth += 1
            if depth > 32:
                return i
        elif c in "]}":
            depth -= 1
    return None


def verdict(data):
    try:
        text = data.decode("utf-8")  # strict: no surrogates, no overlong forms
    except UnicodeDecodeError:
        return 2
    if text.startswith("\ufeff"):
        return 2
    try:
        value = json.loads(text, parse_constant=reject_constant)
    except json.JSONDecodeError as e:
        # The scanner stops at the 33rd level: an error further on is never seen.
        deep = deep_at(text)
        return 3 if deep is not None and deep < e.pos else 2
    except (ValueError, RecursionError):
        return 2
    # Python keeps lone surrogates and NUL from \u escapes; the scanner refuses both.
    for s in strings(value):
        if "\x00" in s or any(0xD800 <= ord(c) <= 0xDFFF for c in s):
            return 2
    return 3 if depth(value) > 32 else 1


texts = []
for line in open(sys.argv[1], encoding="ascii"):
    line = line.rstrip("\n")
    if line.startswith("# "):
        continue
    texts.append(ast.literal_eval("b'" + line.replace("'", "\\'") + "'"))

rng = random.Random(20261231)
alphabet = b'{}[]":,.-+eE0123456789 \\/utrfnalsx\t\n\x00\x1f\x7f\xc3\xa9\xed\xa0\x80\xf4\x90'
mutated = []
for _ in range(3000):
    t = bytearray(rng.choice([t for t in texts if t]))
    for _ in range(rng.randint(1, 3)):
        op = rng.randrange(3)
        pos = rng.randrange(len(t) + 1)
        if op == 0 and t:
            del t[min(pos, len(t) - 1)]
        elif op == 1:
            t.insert(pos, rng.choice(alphabet))
        elif t:
            t[min(pos, len(t) - 1)] = rng.choice(alphabet)
    mutated.append(bytes(t))

for data in texts + mutated:
    print(verdict(data), data.hex())
