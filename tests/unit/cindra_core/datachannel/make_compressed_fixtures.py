#!/usr/bin/python3
"""Writes tests/fixtures/datachannel/compressed_events.json: Base64 zlib bodies of server broadcast
events made with Python's zlib and base64 modules (run once from the repository root)."""
import base64
import json
import zlib

def pack(data, level=6):
    return base64.b64encode(zlib.compress(data, level)).decode()

talking = {"event": "talking", "list": [{"id": 7, "level": 42, "order": 1}, {"id": 9, "level": 3, "order": 2}]}
publishers = {"event": "publishers", "publishers": [
    {"userId": 12, "display": "Zoë 東京", "attribute": "{\"role\":1}",
     "streams": [{"type": "audio", "mid": "0", "connected": True}, {"type": "video", "mid": "1"}]}]}
big = {"event": "publishers", "publishers": [
    {"userId": i, "display": "user-%d" % i, "streams": [{"type": "video", "mid": "1"}]} for i in range(2000)]}
full = zlib.compress(json.dumps(talking).encode())
fixtures = {
    "talking": pack(json.dumps(talking).encode()),
    "publishers_utf8": pack(json.dumps(publishers, ensure_ascii=False).encode()),
    "publishers_2000": pack(json.dumps(big).encode(), 9),
    "truncated": base64.b64encode(full[: len(full) // 2]).decode(),
    "not_json": pack(b"event=talking"),
    "bomb_16MiB": pack(b"\0" * (16 << 20), 9),
    "not_utf8": pack(b"\xff\xfe{}"),
}
with open("tests/fixtures/datachannel/compressed_events.json", "w") as f:
    json.dump(fixtures, f, indent=1, sort_keys=True)
    f.write("\n")
