#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/mqtt_client.cpp into tests/data/fuzz/mqtt_client:
every packet type a broker (or a broken one) may send after a CONNACK, each
file as the fuzz target reads it: a count of read sizes, the sizes, the stream."""
import os

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "fuzz", "mqtt_client")


def rl(n):
    b = bytearray()
    while True:
        d, n = n % 128, n // 128
        b.append(d | (128 if n else 0))
        if not n:
            return bytes(b)


def pkt(h, body=b""):
    return bytes([h]) + rl(len(body)) + body


def s(t):
    return len(t).to_bytes(2, "big") + t


def pid(i):
    return i.to_bytes(2, "big")


def publish(topic, payload, qos=0, i=0, retain=False, dup=False):
    h = 0x30 | (qos << 1) | (8 if dup else 0) | (1 if retain else 0)
    return pkt(h, s(topic) + (pid(i) if qos else b"") + payload)


CONNACK = pkt(0x20, b"\x00\x00")
seeds = {
    "connack": CONNACK,
    "connack_refused": pkt(0x20, b"\x00\x05"),
    "connack_twice": CONNACK + CONNACK,
    "publish_q0": CONNACK + publish(b"a/b", b'{"v": 21.5}'),
    "publish_q1": CONNACK + publish(b"a/x", b"42", 1, 7),
    "publish_q2_released": CONNACK + publish(b"a/b", b'{"v": [1, 2]}', 2, 9) + pkt(0x62, pid(9)),
    "publish_q2_twice": CONNACK + publish(b"t", b"x", 2, 3) + publish(b"t", b"x", 2, 3, dup=True) + pkt(0x62, pid(3)) + pkt(0x62, pid(3)),
    "publish_retained_dollar": CONNACK + publish(b"$SYS/broker/uptime", b"12 s", retain=True),
    "publish_utf8": CONNACK + publish("ä/ö".encode(), "Grüße".encode() + b"\xff"),
    "acks": CONNACK + pkt(0x40, pid(1)) + pkt(0x50, pid(2)) + pkt(0x70, pid(2)) + pkt(0x90, pid(1) + b"\x00\x01\x80") + pkt(0xB0, pid(4)),
    "pings": CONNACK + pkt(0xD0) + pkt(0xC0) + pkt(0xE0),
    "server_side": CONNACK + pkt(0x10, s(b"MQIsdp") + b"\x03\xc6\x00\x3c" + s(b"cid") + s(b"w/t") + s(b"bye") + s(b"u") + s(b"p"))
    + pkt(0x82, pid(5) + s(b"a/#") + b"\x01") + pkt(0xA2, pid(6) + s(b"a/#")) + pkt(0x00, s(b"MQIsdp") + b"\x03\x00\x00\x0a" + s(b"b")),
    "reserved_type": CONNACK + pkt(0xF0, b"\x01\x02"),
    "malformed_length": CONNACK + bytes([0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01]),
    "malformed_topic": CONNACK + bytes.fromhex("300cffff612f787061796c6f6164") + publish(b"a/b", b"after"),
    "empty_topic": CONNACK + bytes.fromhex("300900007a65726f2d7130"),
    "over_limit": CONNACK + bytes([0x30, 0x81, 0x80, 0x80, 0x08]) + b"x" * 64,
    "long_payload": CONNACK + publish(b"a/b", b"not json " * 200),
}
os.makedirs(out, exist_ok=True)
for name, stream in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"\x00" + stream)
# The same streams read in pieces: byte by byte, and in reads of 3 and 7 bytes.
for name in ("publish_q2_released", "acks", "malformed_topic"):
    with open(os.path.join(out, name + "_bytewise"), "wb") as f:
        f.write(b"\x01\x01" + seeds[name])
    with open(os.path.join(out, name + "_split"), "wb") as f:
        f.write(b"\x02\x03\x07" + seeds[name])
