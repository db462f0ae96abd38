#!/usr/bin/python3
"""Last-mile probe server for tests: acknowledges every probe and sends the downlink data train.

Prints its UDP port on the first line. --silent: receive and never answer. --from-other: answer
from a second socket (another port) instead."""
import socket
import struct
import sys
import threading
import time

silent = "--silent" in sys.argv
other = "--from-other" in sys.argv
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
out = sock
if other:
    out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    out.bind(("127.0.0.1", 0))
print(sock.getsockname()[1], flush=True)

count = 0
started = False


def now_ms():
    return int(time.time() * 1000) & 0xFFFFFFFF


def reply(kind, prob, seq, ackts, peer):
    ip = struct.unpack("!I", socket.inet_aton(peer[0]))[0]
    body = bytearray(40)
    struct.pack_into("!H", body, 12, 1)
    body[16] = kind
    struct.pack_into("!HH", body, 18, prob, seq)
    struct.pack_into("!III", body, 24, ackts, now_ms(), ip)
    struct.pack_into("!H", body, 36, peer[1])
    return bytes(body)


def downlink(peer, kbps):
    rate = 100 if kbps <= 1000 else 1000
    for i in range(2 * rate):
        out.sendto(reply(2, 0, 0, 0, peer) + bytes(200), peer)
        time.sleep(1.0 / rate)


while True:
    data, peer = sock.recvfrom(65536)
    if len(data) < 64 or data[:4] != b"MRTC":
        continue
    count += 1
    if silent:
        continue
    seq, = struct.unpack_from("!H", data, 14)
    sendts, = struct.unpack_from("!I", data, 20)
    down, = struct.unpack_from("!I", data, 28)
    out.sendto(reply(3, count + 5000 if "--overcount" in sys.argv else count, seq, sendts, peer), peer)
    if not started:
        started = True
        threading.Thread(target=downlink, args=(peer, down), daemon=True).start()
