#!/usr/bin/python3
"""Writes tests/fixtures/util/encode_cases.json: Base64 and percent-encoding of a table of texts,
as Python's base64 and urllib.parse compute them."""
import base64
import json
import os
import sys
import urllib.parse

TEXTS = [
    "", "a", "ab", "abc", "abcd", "hello world", "Grüße aus Köln", "日本語のテキスト",
    "emoji 😀🎉 mix", "a/b?c=d&e=f#g", "~-_.!*'()", "+/=", "line\nbreak\ttab", "%41 literal",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "€ 100 = 1,5 ¥",
    "{\"json\": [1, 2]}", " leading and trailing ",
]
# Characters to escape for the character-set encoder.
CHARSETS = ["=&", "/ ", "ü€", "a"]
# Escaped texts and what they decode to (mixed-case hex included).
ESCAPED = ["%e6%97%a5%E6%9C%AC", "a%2Fb%3d", "%F0%9F%98%80", "plain+text", "100%25"]


def escape(ch):
    return "".join("%%%02X" % b for b in ch.encode())


def main():
    cases = []
    for t in TEXTS:
        cases.append({
            "text": t,
            "base64": base64.b64encode(t.encode()).decode(),
            "component": urllib.parse.quote(t, safe="-_.~"),
            "charset": {cs: "".join(escape(ch) if ch in cs else ch for ch in t) for cs in CHARSETS},
        })
    decoded = [{"escaped": e, "text": urllib.parse.unquote(e, errors="strict")} for e in ESCAPED]
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "encode_cases.json")
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"cases": cases, "decoded": decoded}, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
