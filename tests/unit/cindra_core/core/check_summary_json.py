#!/usr/bin/python3
"""Reads summary texts (one file each) with Python's json module: an object, keys in ascending order,
compact, one trailing line feed. Prints "ok" or the first problem."""
import json
import sys

for path in sys.argv[1:]:
    text = open(path, encoding="utf-8").read()
    if not text.endswith("\n") or text.endswith("\n\n"):
        sys.exit("%s: no single trailing line feed" % path)
    pairs = json.loads(text, object_pairs_hook=lambda p: p)
    keys = [k for k, _ in pairs]
    if keys != sorted(keys):
        sys.exit("%s: keys out of order: %s" % (path, keys))
    if json.dumps(dict(pairs), separators=(",", ":"), sort_keys=True) + "\n" != text:
        sys.exit("%s: not compact" % path)
print("ok")
