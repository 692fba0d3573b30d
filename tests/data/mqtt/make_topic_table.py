#!/usr/bin/env python3
"""Builds topic_table.tsv: which (topic, filter) pairs a real broker delivers.

Usage: make_topic_table.py PORT > topic_table.tsv
with a mosquitto broker listening on 127.0.0.1:PORT (anonymous). One
subscriber connection per filter (MQTT 3.1, as the program speaks it), then
every topic published once at QoS 0, then a marker every subscriber receives.
A filter the broker refuses drops its connection: it receives nothing.
Topics starting with "$SYS" cannot be published by a client and are left out.
"""
import socket
import sys
import time

TOPICS = [
    "a", "A", "ab", "a/b", "a/b/c", "a/b/c/d", "a/", "a/b/", "/", "/a", "/a/b", "//", "a//b",
    "b/c", "x", "x/y", "a/x", "a/x/c", "sport/tennis/player1", "$foo", "$foo/x", "$foo/x/y",
    "$", "$/x", "a/$b", "$a/b", "\u00e4/\u00f6", " ", "a b/c",
]
FILTERS = [
    "#", "+", "+/#", "+/+", "+/x", "+/+/+", "/#", "/+", "+/", "a", "a/#", "a/+", "a/+/c", "a/b",
    "a/b/#", "a/b/+", "a//b", "a/+/+", "x/#", "$foo", "$foo/#", "$foo/+", "$foo/x", "+/x/y",
    "$", "$/#", "+/$b", "a/$b", "$a/+", "sport/+/player1", "\u00e4/+",
    # not valid: a broker refuses them
    "#/#", "a/#/b", "a#", "a+", "+a/b", "a/b#", "#/a", "a/+b", "##", "++",
]
MARKER = "zz-marker/end"


def rl(n):
    out = bytearray()
    while True:
        d, n = n % 128, n // 128
        out.append(d | (128 if n else 0))
        if not n:
            return bytes(out)


def pkt(h, body=b""):
    return bytes([h]) + rl(len(body)) + body


def s(t):
    b = t.encode()
    return len(b).to_bytes(2, "big") + b


def connect(port, cid):
    c = socket.create_connection(("127.0.0.1", port))
    c.sendall(pkt(0x10, s("MQIsdp") + bytes([3, 2]) + (600).to_bytes(2, "big") + s(cid)))
    read_packet(c)
    return c


def read_exact(c, n):
    d = b""
    while len(d) < n:
        x = c.recv(n - len(d))
        if not x:
            raise EOFError
        d += x
    return d


def read_packet(c):
    h = read_exact(c, 1)[0]
    m, n = 1, 0
    while True:
        b = read_exact(c, 1)[0]
        n += (b & 127) * m
        m *= 128
        if not b & 128:
            break
    return h, read_exact(c, n) if n else b""


def main():
    port = int(sys.argv[1])
    subs = []
    for i, f in enumerate(FILTERS):
        c = connect(port, "table-sub-%d" % i)
        c.sendall(pkt(0x82, (1).to_bytes(2, "big") + s(MARKER) + b"\x00"))
        read_packet(c)
        c.sendall(pkt(0x82, (2).to_bytes(2, "big") + s(f) + b"\x00"))
        subs.append(c)
    time.sleep(0.3)
    pub = connect(port, "table-pub")
    for t in TOPICS:
        pub.sendall(pkt(0x30, s(t) + b"p"))
    pub.sendall(pkt(0x30, s(MARKER) + b"m"))
    print("# topic\tfilter\tdelivered (1/0); built against mosquitto %s" % sys.argv[2] if len(sys.argv) > 2 else "# topic\tfilter\tdelivered (1/0)")
    for f, c in zip(FILTERS, subs):
        got = set()
        c.settimeout(5)
        try:
            while True:
                h, body = read_packet(c)
                if h >> 4 != 3:
                    continue
                tl = int.from_bytes(body[:2], "big")
                topic = body[2:2 + tl].decode()
                if topic == MARKER:
                    break
                got.add(topic)
        except (EOFError, OSError):
            pass
        for t in TOPICS:
            print("%s\t%s\t%d" % (t, f, 1 if t in got else 0))


if __name__ == "__main__":
    main()
