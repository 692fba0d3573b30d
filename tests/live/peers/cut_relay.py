#!/usr/bin/env python3
"""A TCP relay between an MQTT client and a broker that cuts the line at
chosen packets, as a network that drops now and then.

Usage: cut_relay.py BROKER_PORT MODE EVERY CUTS
It listens on a free loopback port and prints "PORT <n>" once ready, and
"CUT <k> <what>" at each cut. At most CUTS cuts, then it only relays.
MODE "pubcomp": every EVERY-th PUBREC the broker sends reaches the client,
  and from then on nothing more of the broker's; the client's PUBREL for it
  reaches the broker, and when the broker's PUBCOMP for it comes, the line
  is cut: the broker has released the message, the client never hears so.
MODE "publish": the line is cut right after every EVERY-th PUBLISH of the
  client reached the broker (with a burst under way, the client's window
  is full then).
"""
import socket
import sys
import threading

out_lock = threading.Lock()
state_lock = threading.Lock()
state = {"pubrecs": 0, "publishes": 0, "cuts": 0}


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


class Line:
    def __init__(self, client, broker, mode, every, cuts):
        self.client, self.broker = client, broker
        self.mode, self.every, self.cuts = mode, every, cuts
        self.held = False  # nothing more of the broker's reaches the client
        self.target = None  # the identifier whose PUBCOMP ends the line
        self.closed = False
        self.lock = threading.Lock()

    def cut(self, what):
        with self.lock:
            if self.closed:
                return
            self.closed = True
        say("CUT %d %s" % (state["cuts"], what))
        for s in (self.client, self.broker):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def close(self):
        with self.lock:
            if self.closed:
                return
            self.closed = True
        for s in (self.client, self.broker):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def may_cut(self):
        with state_lock:
            if state["cuts"] >= self.cuts:
                return False
            state["cuts"] += 1
            return True

    def pump(self, source, handle):
        """Reads packets from source and hands each to handle until the
        stream ends or handle says the line is cut."""
        packets = Packets()
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                for header, body, raw in packets.feed(data):
                    if handle(header, body, raw):
                        return
        except OSError:
            pass
        self.close()

    def upstream(self):
        """Client to broker."""
        def handle(header, body, raw):
            self.broker.sendall(raw)
            if self.mode == "publish" and header >> 4 == 3:
                with state_lock:
                    state["publishes"] += 1
                    due = state["publishes"] % self.every == 0
                if due and self.may_cut():
                    self.cut("after PUBLISH %d" % state["publishes"])
                    return True
            return False
        self.pump(self.client, handle)

    def downstream(self):
        """Broker to client."""
        def handle(header, body, raw):
            kind = header >> 4
            if self.held:
                if kind == 7 and body[:2] == self.target:
                    self.cut("PUBCOMP %d kept from the client" % int.from_bytes(self.target, "big"))
                    return True
                return False
            self.client.sendall(raw)
            if self.mode == "pubcomp" and kind == 5:
                with state_lock:
                    state["pubrecs"] += 1
                    due = state["pubrecs"] % self.every == 0
                if due and self.may_cut():
                    self.target = body[:2]
                    self.held = True
            return False
        self.pump(self.broker, handle)


def main():
    broker_port, mode, every, cuts = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    say("PORT %d" % srv.getsockname()[1])
    while True:
        client, _ = srv.accept()
        try:
            broker = socket.create_connection(("127.0.0.1", broker_port))
        except OSError:
            client.close()
            continue
        for s in (client, broker):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        line = Line(client, broker, mode, every, cuts)
        threading.Thread(target=line.upstream, daemon=True).start()
        threading.Thread(target=line.downstream, daemon=True).start()


if __name__ == "__main__":
    main()
