#!/usr/bin/env python3
"""A scripted MQTT 3.1 peer for the client tests: it does on purpose what a
real broker will not (refuse, stay silent, never acknowledge, repeat).

Usage: scripted_broker.py MODE [ARG]
It listens on a free loopback port and prints "PORT <n>" once ready. Every
packet received is printed as "RX <conn> <header hex> <body hex>", every new
connection as "CONN <conn>", every closed one as "CLOSED <conn>".
"""
import socket
import struct
import sys
import threading
import time

out_lock = threading.Lock()
# mode "qos2": the QoS 2 messages each client has recorded and not released,
# kept across its connections as a broker keeps a session
# (client id -> {identifier: (topic, payload)}, in the order recorded)
sessions = {}
# mode "qos2" ARG "restore": the messages of each client released so far, in
# order (client id -> [(identifier, (topic, payload))])
restored = {}
# mode "qos2" ARG "quota": the clients whose session began with the 16
seeded = set()
# mode "qos2" ARG "relskip:N": the PUBRELs read so far, on all connections
skipped_rels = 0


def say(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def remaining_length(n):
    out = bytearray()
    while True:
        d = n % 128
        n //= 128
        if n:
            d |= 128
        out.append(d)
        if not n:
            return bytes(out)


def packet(header, body=b""):
    return bytes([header]) + remaining_length(len(body)) + body


def mqtt_str(b):
    return len(b).to_bytes(2, "big") + b


def publish(topic, payload, qos=0, pid=0, dup=False, retain=False):
    header = 0x30 | (qos << 1) | (0x08 if dup else 0) | (0x01 if retain else 0)
    body = mqtt_str(topic)
    if qos:
        body += pid.to_bytes(2, "big")
    return packet(header, body + payload)


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_packet(conn):
    header = read_exact(conn, 1)[0]
    mult, length = 1, 0
    while True:
        b = read_exact(conn, 1)[0]
        length += (b & 127) * mult
        mult *= 128
        if not b & 128:
            break
    return header, read_exact(conn, length) if length else b""


class Session:
    def __init__(self, conn, number, mode, arg):
        self.conn, self.number, self.mode, self.arg = conn, number, mode, arg
        self.drain = False

    def send(self, data):
        self.conn.sendall(data)

    def run(self):
        say("CONN %d" % self.number)
        try:
            while not self.drain:
                header, body = read_packet(self.conn)
                say("RX %d %02X %s" % (self.number, header, body.hex().upper()))
                self.on_packet(header >> 4, header, body)
            # flood modes: the answers are counted, not printed
            total, want = 0, 4 * int(self.arg or "0")
            while True:
                data = self.conn.recv(65536)
                if not data:
                    break
                total += len(data)
                if total == want:
                    say("DRAINED %d %d" % (self.number, total))
        except (EOFError, OSError):
            pass
        finally:
            say("CLOSED %d" % self.number)
            try:
                self.conn.close()
            except OSError:
                pass

    def qos2_packet(self, kind, header, body):
        """Mode "qos2": QoS 2 state kept as the protocol says. A recorded
        identifier is a duplicate (answered, not recorded again) until its
        PUBREL delivers it ("DELIVER <conn> <topic> <payload>").
        ARG "lostrec": the PUBRECs for copies with payloads "lost…" never
        reach the client.
        ARG "forget": the first connection records and answers every message
        but leaves its PUBRELs unanswered and closes at the 20th; the broker
        then forgets the first one it recorded, and closes at its PUBREL.
        ARG "quota": a client's session starts with 16 recorded messages it
        will never release (a restored session holds ones the client has
        long completed), and holds 20 at most: a new message past them is
        answered with a PUBREC that records nothing ("REFUSED <conn>
        <payload>"), and the connection ends (as mosquitto does to an MQTT
        3.1.1 client past its quota).
        ARG "quota-reset": as "quota", but the connection ends at once with
        the client's packets unread, so the client gets a reset (as from
        mosquitto) and its answer to the PUBREC fails.
        ARG "relskip:N:M": every N-th PUBREL it reads goes unanswered
        ("SKIPPED <conn> <payload>"): the message stays recorded, and the
        next PUBREL for it releases it; every connection ends after its M-th
        PUBREL, as a line that drops would end it.
        ARG "restore": as "quota-reset", without the 16 at the start; once 100
        messages are delivered, the broker goes down as a killed one and
        comes back from a save taken 20 messages earlier ("RESTORED <conn>"):
        it holds the messages it had recorded and not released then, and
        the 20 it delivered since as recorded and not released again.
        A CONNECT with a clean session ends whatever the broker kept of the
        client ("CLEAN <conn>")."""
        if self.client not in seeded and self.arg in ("quota", "quota-reset"):
            seeded.add(self.client)
            sessions[self.client] = {(0xFF00 + i).to_bytes(2, "big"): (b"", b"") for i in range(16)}
        store = sessions.setdefault(self.client, {})
        if kind == 3:
            tl = int.from_bytes(body[:2], "big")
            topic, pid, payload = body[2:2 + tl], body[2 + tl:4 + tl], body[4 + tl:]
            qos = (header >> 1) & 3
            if qos == 1:
                self.send(packet(0x40, pid))
                return
            if pid not in store and self.arg in ("quota", "quota-reset", "restore") and len(store) >= 20:
                say("REFUSED %d %s" % (self.number, payload.decode()))
                self.send(packet(0x50, pid))
                if self.arg != "quota":
                    self.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    raise EOFError
                # The PUBREC reaches the client before the end: nothing it
                # sent is left unread.
                self.conn.shutdown(socket.SHUT_WR)
                while self.conn.recv(65536):
                    pass
                raise EOFError
            if pid not in store:
                store[pid] = (topic, payload)
            if not (self.arg == "lostrec" and payload.startswith(b"lost")):
                self.send(packet(0x50, pid))
        elif kind == 6:
            pid = body[:2]
            if self.arg.startswith("relskip:"):
                every, end = (int(x) for x in self.arg[8:].split(":"))
                self.rels = getattr(self, "rels", 0) + 1
                if self.rels > end:
                    raise EOFError
                global skipped_rels
                skipped_rels += 1
                if skipped_rels % every == 0:
                    say("SKIPPED %d %s" % (self.number, store[pid][1].decode() if pid in store else "-"))
                    return
            if self.arg == "forget" and self.number == 1:
                self.rels = getattr(self, "rels", 0) + 1
                if self.rels == 20:
                    del store[next(iter(store))]
                    raise EOFError
                return
            if pid in store:
                topic, payload = store.pop(pid)
                say("DELIVER %d %s %s" % (self.number, topic.decode(), payload.decode()))
                if self.arg == "restore":
                    history = restored.setdefault(self.client, [])
                    history.append((pid, (topic, payload)))
                    if len(history) == 100:
                        # The PUBCOMP reaches the client; the broker's
                        # record of the last 20 releases does not survive.
                        self.send(packet(0x70, pid))
                        store.update(history[-20:])
                        say("RESTORED %d" % self.number)
                        self.conn.shutdown(socket.SHUT_WR)
                        while self.conn.recv(65536):
                            pass
                        raise EOFError
            elif self.arg == "forget":
                say("FORGOTTEN %d %s" % (self.number, pid.hex().upper()))
                raise EOFError
            self.send(packet(0x70, pid))
        elif kind == 12:
            self.send(packet(0xD0))

    def on_packet(self, kind, header, body):
        mode = self.mode
        if kind == 1 and mode == "qos2":
            # protocol name, level, flags, keep-alive, then the client id
            pl = int.from_bytes(body[:2], "big")
            pos = 2 + pl + 4
            cl = int.from_bytes(body[pos:pos + 2], "big")
            self.client = body[pos + 2:pos + 2 + cl]
            if body[2 + pl + 1] & 0x02:
                sessions.pop(self.client, None)
                say("CLEAN %d" % self.number)
            self.send(packet(0x20, b"\x00\x00"))
            return
        if mode == "qos2":
            self.qos2_packet(kind, header, body)
            return
        if kind == 1:  # CONNECT
            if mode == "refuse":
                # a message behind the refusal must not be taken
                self.send(packet(0x20, bytes([0, int(self.arg)])) + publish(b"after/refusal", b"x"))
                return
            if mode == "silent-connect":
                return
            self.send(packet(0x20, b"\x00\x00"))
            self.after_connack()
            return
        if mode in ("silent", "silent-connect"):
            return
        if kind == 12:  # PINGREQ
            self.send(packet(0xD0))
        elif kind == 8:  # SUBSCRIBE
            if mode != "noack":
                pid = body[:2]
                n, pos, granted = len(body), 2, bytearray()
                while pos + 2 < n:
                    tl = int.from_bytes(body[pos:pos + 2], "big")
                    pos += 2 + tl
                    granted.append(body[pos] & 3)
                    pos += 1
                self.send(packet(0x90, pid + bytes(granted)))
        elif kind == 3:  # PUBLISH from the client
            qos = (header >> 1) & 3
            if qos and mode == "wrongack" and self.number == 1:
                # the first connection answers with an acknowledgement of
                # the wrong kind (ARG), the later ones as a broker should
                tl = int.from_bytes(body[:2], "big")
                pid = body[2 + tl:4 + tl]
                kind_of = {"puback2": 0x40, "compfirst": 0x70, "subackpub": 0x90}[self.arg]
                self.send(packet(kind_of, pid + (b"\x01" if kind_of == 0x90 else b"")))
            elif qos and mode == "holdrel":
                # the first connection records the "rec…" messages and leaves
                # "late" unanswered; later ones answer every message 0.3 s
                # late, "late" unless ARG is "deaflate"
                tl = int.from_bytes(body[:2], "big")
                pid, payload = body[2 + tl:4 + tl], body[4 + tl:]
                if payload.startswith(b"rec") and self.number == 1:
                    self.send(packet(0x50, pid))
                elif self.number > 1 and not (payload == b"late" and self.arg == "deaflate"):
                    self.answer_late(0x50, pid)
            elif qos and mode not in ("noack", "recnocomp"):
                tl = int.from_bytes(body[:2], "big")
                pid = body[2 + tl:4 + tl]
                self.send(packet(0x40 if qos == 1 else 0x50, pid))
            elif qos == 2 and mode == "recnocomp":
                tl = int.from_bytes(body[:2], "big")
                self.send(packet(0x50, body[2 + tl:4 + tl]))
        elif kind == 6:  # PUBREL from the client
            if mode == "holdrel" and self.number > 1:
                self.answer_late(0x70, body[:2])
            elif mode != "recnocomp" and not (mode == "holdrel" and self.number == 1):
                self.send(packet(0x70, body[:2]))
        elif kind == 5 and mode not in ("dupqos2", "qos2flood"):  # PUBREC for our QoS 2 publish
            self.send(packet(0x62, body[:2]))
        elif kind == 14:  # DISCONNECT
            pass

    def answer_late(self, header, pid):
        """Answers 0.3 s late, in order ("TX <conn> <header> <id>")."""
        if not hasattr(self, "late"):
            self.late = []
            self.late_cv = threading.Condition()

            def sender():
                while True:
                    with self.late_cv:
                        while not self.late:
                            self.late_cv.wait()
                        at, h, p = self.late.pop(0)
                    time.sleep(max(0.0, at - time.monotonic()))
                    say("TX %d %02X %s" % (self.number, h, p.hex().upper()))
                    try:
                        self.send(packet(h, p))
                    except OSError:
                        return
            threading.Thread(target=sender, daemon=True).start()
        with self.late_cv:
            self.late.append((time.monotonic() + 0.3, header, pid))
            self.late_cv.notify()

    def after_connack(self):
        mode = self.mode
        if mode == "deaf":
            # reads nothing more, the connection stays open
            while True:
                time.sleep(1)
        if mode == "dupqos2":
            # the same QoS 2 message twice before its release, then two
            # releases and one for an identifier never sent
            msg = publish(b"dup/t", b"once", qos=2, pid=7)
            self.send(msg)
            self.send(publish(b"dup/t", b"once", qos=2, pid=7, dup=True))
            time.sleep(0.05)
            self.send(packet(0x62, (7).to_bytes(2, "big")))
            self.send(packet(0x62, (7).to_bytes(2, "big")))
            self.send(packet(0x62, (99).to_bytes(2, "big")))
        elif mode == "bytewise":
            data = (publish(b"slow/a", b"x" * 200, qos=0)
                    + publish(b"slow/b", b"second", qos=1, pid=300)
                    + publish(b"slow/c", b"third", qos=2, pid=301)
                    + packet(0x62, (301).to_bytes(2, "big")))
            for i in range(len(data)):
                self.send(data[i:i + 1])
                time.sleep(0.001)
        elif mode == "malformed":
            if self.number == 1:
                # five length bytes: no MQTT length is that long
                self.send(bytes([0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01]))
        elif mode == "burst":
            # several packets in one write
            self.send(publish(b"b/1", b"one") + publish(b"b/2", b"two", qos=1, pid=5)
                      + publish(b"b/3", b"three"))
        elif mode == "stream":
            # PINGRESP without pause for ARG seconds, then a marker message
            chunk = packet(0xD0) * 32768
            end = time.monotonic() + float(self.arg or "2")
            while time.monotonic() < end:
                self.send(chunk)
            self.send(publish(b"stream/end", b"done"))
            say("STREAMED %d" % self.number)
        elif mode == "connack2":
            if self.number == 1:
                self.send(packet(0x20, b"\x00\x00"))
        elif mode == "qos2flood":
            # QoS 2 messages that are never released
            count = int(self.arg or "65535")
            self.send(b"".join(publish(b"f/t", b"p", qos=2, pid=i) for i in range(1, count + 1)))
        elif mode == "ackflood":
            # For ARG seconds, QoS 2 messages and PUBRECs that each ask for an
            # answer (PUBREC, PUBREL), without reading any of the answers
            chunk = b"".join(publish(b"f/t", b"p", qos=2, pid=i) + packet(0x50, i.to_bytes(2, "big"))
                             for i in range(1, 4097))
            end = time.monotonic() + float(self.arg or "5")
            sent = 0
            while time.monotonic() < end:
                try:
                    self.conn.sendall(chunk)
                except OSError:
                    break
                sent += len(chunk)
            say("FLOODED %d %d" % (self.number, sent))
        elif mode in ("relflood", "pubflood"):
            # ARG PUBRELs (each answered by a PUBCOMP) or ARG QoS 0 PUBLISHes
            # sent as fast as they are taken, then a marker message; the
            # answers are read all along
            count = int(self.arg or "100000")
            if mode == "relflood":
                data = b"".join(packet(0x62, (i % 65535 + 1).to_bytes(2, "big")) for i in range(count))
            else:
                data = b"".join(publish(b"f/t", b"%d" % i) for i in range(count))

            def flood():
                try:
                    self.conn.sendall(data + publish(b"flood/end", b"done"))
                except OSError:
                    pass
                say("FLOODED %d" % self.number)

            self.drain = True
            threading.Thread(target=flood, daemon=True).start()
        elif mode == "badpublish":
            # one malformed PUBLISH per connection, each followed by a good one
            bad = {
                1: bytes.fromhex("300cffff612f787061796c6f6164"),  # topic length past the packet
                2: bytes.fromhex("30090000") + b"zero-q0",           # empty topic
                3: bytes.fromhex("32060003612f7801"),                # QoS 1, identifier cut off
            }.get(self.number)
            if bad:
                self.send(bad + publish(b"ok/after", b"never"))
            else:
                self.send(publish(b"ok/final", b"good"))
        elif mode == "huge":
            # a PUBLISH of 32 MiB: announced, then sent as fast as it is taken
            size = 32 * 1024 * 1024
            body = mqtt_str(b"big") + b"h" * (size - 5)
            data = bytes([0x30]) + remaining_length(size) + body
            sent = 0
            try:
                while sent < len(data):
                    sent += self.conn.send(data[sent:sent + 65536])
            except OSError:
                pass
            say("SENT %d %d" % (self.number, sent))
        elif mode == "forbidden":
            # connection n sends the n-th packet no broker may send, each
            # followed by a good message that must not be taken; later
            # connections send a good one only
            bad = [
                packet(0x10, mqtt_str(b"MQIsdp") + bytes([3, 0, 0, 60]) + mqtt_str(b"x")),  # CONNECT
                packet(0x82, b"\x00\x01" + mqtt_str(b"a") + b"\x00"),  # SUBSCRIBE
                packet(0xA2, b"\x00\x01" + mqtt_str(b"a")),  # UNSUBSCRIBE
                packet(0xC0),  # PINGREQ
                packet(0xE0),  # DISCONNECT
                packet(0x00),  # reserved type 0
                packet(0xF0),  # reserved type 15
                packet(0x36, mqtt_str(b"q3") + b"\x00\x01x"),  # PUBLISH QoS 3
                packet(0x60, b"\x00\x01"),  # PUBREL without its flag bit
                packet(0x70, b"\x00\x01\x00"),  # PUBCOMP of 3 bytes
                packet(0x42, b"\x00\x01"),  # PUBACK with a flag bit
                packet(0xD0, b"\x00"),  # PINGRESP with a body
            ]
            if self.number <= len(bad):
                self.send(bad[self.number - 1] + publish(b"after/forbidden", b"x"))
            else:
                self.send(publish(b"ok/final", b"good"))
        elif mode == "trickle":
            # a PUBLISH whose body comes one byte every 100 ms
            self.send(bytes([0x30]) + remaining_length(1000))
            for _ in range(300):
                time.sleep(0.1)
                self.send(b"t")


def main():
    mode = sys.argv[1]
    arg = sys.argv[2] if len(sys.argv) > 2 else ""
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if mode in ("ackflood", "deaf"):
        # a small window: the client's answers back up at once
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    say("PORT %d" % srv.getsockname()[1])
    number = 0
    while True:
        conn, _ = srv.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        number += 1
        threading.Thread(target=Session(conn, number, mode, arg).run, daemon=True).start()


if __name__ == "__main__":
    main()
