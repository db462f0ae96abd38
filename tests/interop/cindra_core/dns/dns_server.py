"""A scripted DNS resolver for tests, on python3-dnslib. Listens on ADDR:53 (several ADDRs allowed).

Rules on stdin-free command line, one per host:  host=ip[,mode[,delay_ms]]
modes: ok, silent, nxdomain, wrong-id, wrong-question, wrong-source (each "wrong" reply is sent first,
then after the delay the correct one), slow (correct reply after the delay).
Prints READY, then one line per query: "Q <listen addr> <name> <id>".
"""
import socket
import sys
import threading
import time

from dnslib import A, DNSRecord, QTYPE, RR


PRINT_LOCK = threading.Lock()


def say(line):
    with PRINT_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def reply_for(request, ip, qname=None):
    r = request.reply()
    r.add_answer(RR(qname or request.q.qname, QTYPE.A, rdata=A(ip), ttl=60))
    return r


def serve(sock, rules, addr):
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind((addr, 0))
    while True:
        data, peer = sock.recvfrom(4096)
        try:
            request = DNSRecord.parse(data)
        except Exception:
            continue
        name = str(request.q.qname).rstrip(".")
        say("Q %s %s %d" % (addr, name, request.header.id))
        ip, mode, delay = rules.get(name, ("", "silent", 0))
        good = reply_for(request, ip).pack() if ip else None

        def later(payload, after):
            time.sleep(after / 1000.0)
            sock.sendto(payload, peer)

        if mode == "ok":
            sock.sendto(good, peer)
        elif mode == "nxdomain":
            r = request.reply()
            r.header.rcode = 3
            sock.sendto(r.pack(), peer)
        elif mode == "slow":
            threading.Thread(target=later, args=(good, delay), daemon=True).start()
        elif mode.startswith("wrong-"):
            bad = reply_for(request, "10.9.9.9")
            if mode == "wrong-id":
                bad.header.id = (request.header.id + 1) % 65536
                sock.sendto(bad.pack(), peer)
            elif mode == "wrong-question":
                other_q = DNSRecord.question("evil.example")
                other_q.header.id = request.header.id
                sock.sendto(reply_for(other_q, "10.9.9.9").pack(), peer)
            elif mode == "wrong-source":
                other.sendto(bad.pack(), peer)
            threading.Thread(target=later, args=(good, delay), daemon=True).start()


def main():
    addrs, rules = [], {}
    for arg in sys.argv[1:]:
        if "=" not in arg:
            addrs.append(arg)
            continue
        host, rule = arg.split("=", 1)
        parts = rule.split(",")
        rules[host] = (parts[0], parts[1] if len(parts) > 1 else "ok", int(parts[2]) if len(parts) > 2 else 0)
    for addr in addrs:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind((addr, 53))
        threading.Thread(target=serve, args=(s, rules, addr), daemon=True).start()
    say("READY")
    while True:
        time.sleep(3600)


main()
