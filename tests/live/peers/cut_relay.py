#!/usr/bin/env python3
"""A TCP relay between an MQTT client and a broker that cuts the line at
chosen packets or times, as a network that drops.

Usage: cut_relay.py BROKER_PORT [--delay LO HI] [--pace MS] [--loserel N:MAX] [--seed N] STEP...
It listens on a free loopback port and prints "PORT <n>" once ready. Each
STEP applies to one connection, in the order they come; a STEP ending in "*"
applies to that connection and every later one; once the steps are spent,
the relay only relays. Steps:
  pass          no cut
  connack       cut right after the CONNACK reached the client
  pubrec:N      cut right after the N-th PUBREC of the connection reached the
                client
  pubcomp:N     the N-th PUBREC reaches the client, and from then on nothing
                more of the broker's; the client's PUBREL for it reaches the
                broker, and when the broker's PUBCOMP for it comes, the line
                is cut: the broker released the message, the client never
                hears so
  holdrel       the client's first PUBREL of the connection is kept from the
                broker, and the line is cut
  publish:N     cut right after the client's N-th PUBLISH of the connection
                reached the broker
  after:LO:HI   cut at a random moment LO..HI ms after the connection began
  pubrel:N      the broker's PUBRELs are kept from the client; once N are
                kept, the line is cut
  unsubscribe   the client's first UNSUBSCRIBE of the connection is kept
                from the broker, and the line is cut
  droprel:N     every N-th distinct PUBREL identifier of the connection is
                kept from the broker, each copy of it on this connection
                ("SWALLOWED <k> <id>"); the line stays
--delay LO HI: each packet of the broker reaches the client LO..HI ms after
it came (in order), as over a slow line.
--pace MS: each packet of the broker reaches the client at least MS after
the one before, as from a broker that answers slowly.
--loserel N:MAX: every N-th distinct PUBREL identifier the relay carries, up
to MAX of them, is kept from the broker on every connection, until a CONNECT
with a clean session ("LOST <k> <id>"), as from a broker that never answers
them; the line stays.
Lines printed: "CONN <k>" for each connection, "CUT <k> <what>" at each cut,
and "KEPT <k> <packet> <id>" for each packet of the broker that a cut kept
from the client (sent by the broker before the cut, never delivered).
"""
import heapq
import random
import socket
import sys
import threading
import time

out_lock = threading.Lock()
# --loserel: every how many, at most how many, the PUBREL identifiers seen,
# and those kept from the broker on every connection
lose_every, lose_most = 0, 0
rels_seen = set()
lost_rels = set()
lost_total = 0
NAMES = {2: "CONNACK", 3: "PUBLISH", 4: "PUBACK", 5: "PUBREC", 6: "PUBREL", 7: "PUBCOMP", 9: "SUBACK",
         11: "UNSUBACK", 13: "PINGRESP"}


def say(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Packets:
    """Splits a byte stream into MQTT packets."""

    def __init__(self):
        self.buf = b""

    def feed(self, data):
        self.buf += data
        out = []
        while True:
            if len(self.buf) < 2:
                return out
            mult, length, pos = 1, 0, 1
            while True:
                if pos >= len(self.buf):
                    return out
                b = self.buf[pos]
                length += (b & 127) * mult
                mult *= 128
                pos += 1
                if not b & 128:
                    break
            if len(self.buf) < pos + length:
                return out
            out.append((self.buf[0], self.buf[pos:pos + length], self.buf[:pos + length]))
            self.buf = self.buf[pos + length:]


def describe(header, body):
    kind = header >> 4
    name = NAMES.get(kind, "TYPE%d" % kind)
    if kind in (4, 5, 6, 7, 9, 11) and len(body) >= 2:
        return "%s %d" % (name, int.from_bytes(body[:2], "big"))
    if kind == 3 and (header >> 1) & 3:
        tl = int.from_bytes(body[:2], "big")
        return "%s %d" % (name, int.from_bytes(body[2 + tl:4 + tl], "big"))
    return name + " -"


class Line:
    def __init__(self, number, client, broker, step, delay, rng, pace=0.0):
        self.number, self.client, self.broker = number, client, broker
        self.kind, _, arg = step.partition(":")
        self.arg = arg
        self.delay, self.rng = delay, rng
        self.pace = pace / 1000.0
        self.last_due = 0.0
        self.rel_ids = []  # droprel, loserel: distinct PUBREL identifiers of the connection
        self.swallowed = set()
        self.pubrels_kept = 0
        self.lock = threading.Lock()
        self.closed = False
        self.pubrecs = 0
        self.publishes = 0
        self.held = False  # pubcomp: nothing more of the broker's reaches the client
        self.target = None
        # the broker's packets on their way to the client: (due, seq, header, body, raw)
        self.pending = []
        self.seq = 0
        self.wake = threading.Condition(self.lock)

    def cut(self, what):
        with self.lock:
            if self.closed:
                return
            self.closed = True
            kept = sorted(self.pending)
            self.pending = []
            self.wake.notify_all()
        say("CUT %d %s" % (self.number, what))
        for _, _, header, body, _ in kept:
            say("KEPT %d %s" % (self.number, describe(header, body)))
        try:
            self.client.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        # The broker sees the end; what it sent before it did is read (and
        # named) by the downstream pump, and never reaches the client.
        try:
            self.broker.settimeout(0.5)
            self.broker.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def close(self):
        with self.lock:
            self.closed = True
            self.wake.notify_all()
        for s in (self.client, self.broker):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def pump(self, source, handle):
        """Reads packets from source and hands each to handle until the
        stream ends or handle cuts the line. After a cut, what the broker
        still sends (it was on the line) is named and dropped."""
        from_broker = source is self.broker
        packets = Packets()
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                for header, body, raw in packets.feed(data):
                    if self.closed:
                        if not from_broker:
                            return
                        say("KEPT %d %s" % (self.number, describe(header, body)))
                    elif handle(header, body, raw) and not from_broker:
                        return
        except OSError:
            pass
        if (self.delay or self.pace) and not self.closed:
            # The packets on their way still arrive, then the end.
            with self.lock:
                while self.pending and not self.closed:
                    self.wake.wait(0.05)
        self.close()

    def upstream(self):
        """Client to broker."""
        def handle(header, body, raw):
            kind = header >> 4
            if kind == 1 and len(body) >= 2:
                pl = int.from_bytes(body[:2], "big")
                if len(body) > 3 + pl and body[3 + pl] & 0x02:
                    with out_lock:
                        lost_rels.clear()
                        rels_seen.clear()
            if self.kind == "holdrel" and kind == 6:
                self.cut("PUBREL %d kept from the broker" % int.from_bytes(body[:2], "big"))
                return True
            if self.kind == "unsubscribe" and kind == 10:
                self.cut("UNSUBSCRIBE %d kept from the broker" % int.from_bytes(body[:2], "big"))
                return True
            if kind == 6:
                pid = body[:2]
                if self.kind == "droprel" and pid not in self.rel_ids:
                    self.rel_ids.append(pid)
                    if len(self.rel_ids) % int(self.arg) == 0:
                        self.swallowed.add(pid)
                        say("SWALLOWED %d %d" % (self.number, int.from_bytes(pid, "big")))
                global lost_total
                lost = False
                with out_lock:
                    if lose_every and pid not in rels_seen:
                        rels_seen.add(pid)
                        if len(rels_seen) % lose_every == 0 and lost_total < lose_most:
                            lost_rels.add(pid)
                            lost_total += 1
                            lost = True
                if lost:
                    say("LOST %d %d" % (self.number, int.from_bytes(pid, "big")))
                if pid in self.swallowed or pid in lost_rels:
                    say("KEPT-UP %d PUBREL %d" % (self.number, int.from_bytes(pid, "big")))
                    return False
            self.broker.sendall(raw)
            if kind == 3:
                self.publishes += 1
                if self.kind == "publish" and self.publishes == int(self.arg):
                    self.cut("after PUBLISH %d" % self.publishes)
                    return True
            return False
        self.pump(self.client, handle)

    def deliver(self, header, body, raw):
        """To the client: now, or after the delay or pace (in order). True
        when the line is cut."""
        if not self.delay and not self.pace:
            self.client.sendall(raw)
            return self.after_delivered(header, body)
        with self.lock:
            if self.closed:
                return True
            due = time.monotonic() + (self.rng.uniform(*self.delay) / 1000.0 if self.delay else 0.0)
            if self.pending:
                due = max(due, self.pending[-1][0])
            due = max(due, self.last_due + self.pace)
            self.last_due = due
            self.seq += 1
            self.pending.append((due, self.seq, header, body, raw))
            self.wake.notify_all()
        return False

    def sender(self):
        """Sends the delayed packets when they are due."""
        while True:
            with self.lock:
                while not self.closed and not self.pending:
                    self.wake.wait()
                if self.closed:
                    return
                due, _, header, body, raw = self.pending[0]
                now = time.monotonic()
                if due > now:
                    self.wake.wait(due - now)
                    continue
                self.pending.pop(0)
            try:
                self.client.sendall(raw)
            except OSError:
                self.close()
                return
            if self.after_delivered(header, body):
                return

    def after_delivered(self, header, body):
        kind = header >> 4
        if self.kind == "connack" and kind == 2:
            self.cut("after CONNACK")
            return True
        if kind == 5:
            self.pubrecs += 1
            if self.kind == "pubrec" and self.pubrecs == int(self.arg):
                self.cut("after PUBREC %d" % int.from_bytes(body[:2], "big"))
                return True
            if self.kind == "pubcomp" and self.pubrecs == int(self.arg):
                self.target = body[:2]
                self.held = True
        return False

    def downstream(self):
        """Broker to client."""
        def handle(header, body, raw):
            if self.kind == "pubrel" and header >> 4 == 6:
                say("KEPT %d %s" % (self.number, describe(header, body)))
                self.pubrels_kept += 1
                if self.pubrels_kept == int(self.arg):
                    self.cut("after %d PUBRELs kept from the client" % self.pubrels_kept)
                    return True
                return False
            if self.held:
                if header >> 4 == 7 and body[:2] == self.target:
                    say("KEPT %d %s" % (self.number, describe(header, body)))
                    self.cut("PUBCOMP %d kept from the client" % int.from_bytes(self.target, "big"))
                    return True
                say("KEPT %d %s" % (self.number, describe(header, body)))
                return False
            try:
                return self.deliver(header, body, raw)
            except OSError:
                return False
        self.pump(self.broker, handle)

    def timer(self, lo, hi):
        ms = self.rng.uniform(lo, hi)
        time.sleep(ms / 1000.0)
        self.cut("%d ms after the start" % ms)


def main():
    global lose_every, lose_most
    args = sys.argv[1:]
    broker_port = int(args.pop(0))
    delay = None
    pace = 0.0
    rng = random.Random()
    while args and args[0].startswith("--"):
        opt = args.pop(0)
        if opt == "--delay":
            delay = (float(args.pop(0)), float(args.pop(0)))
        elif opt == "--pace":
            pace = float(args.pop(0))
        elif opt == "--loserel":
            lose_every, lose_most = (int(x) for x in args.pop(0).split(":"))
        elif opt == "--seed":
            rng.seed(int(args.pop(0)))
    steps = args
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    say("PORT %d" % srv.getsockname()[1])
    number = 0
    while True:
        client, _ = srv.accept()
        try:
            broker = socket.create_connection(("127.0.0.1", broker_port))
        except OSError:
            client.close()
            continue
        for s in (client, broker):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if steps:
            step = steps[0]
            if step.endswith("*"):
                step = step[:-1]
            else:
                steps = steps[1:]
        else:
            step = "pass"
        number += 1
        say("CONN %d" % number)
        line = Line(number, client, broker, step, delay, random.Random(rng.random()), pace)
        threading.Thread(target=line.upstream, daemon=True).start()
        threading.Thread(target=line.downstream, daemon=True).start()
        if delay or pace:
            threading.Thread(target=line.sender, daemon=True).start()
        if line.kind == "after":
            lo, hi = (float(x) for x in line.arg.split(":"))
            threading.Thread(target=line.timer, args=(lo, hi), daemon=True).start()


if __name__ == "__main__":
    main()
