#!/usr/bin/env python3
"""A TLS MQTT peer that records what every connection brings.

Usage: tls_recording_broker.py CERT KEY [deaf]
It listens on a free loopback port and prints "PORT <n>". For each
connection it looks at the first byte: a TLS handshake is answered with TLS,
the CONNECT read and printed as "TLS <conn> <hex>", and CONNACK 0 sent; the
first connection is then dropped (so that the client reconnects), later ones
are held until the client ends them. Anything else is printed as
"PLAIN <conn> <hex>" (up to 4 KiB) and the connection closed.
With "deaf", every connection is held after the CONNACK and never read again
("DEAF <conn>"), through a small receive window.
"""
import socket
import ssl
import sys
import threading
import time

out_lock = threading.Lock()


def say(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_packet(conn):
    header = read_exact(conn, 1)
    mult, length, raw = 1, 0, b""
    while True:
        b = read_exact(conn, 1)
        raw += b
        length += (b[0] & 127) * mult
        mult *= 128
        if not b[0] & 128:
            break
    return header + raw + (read_exact(conn, length) if length else b"")


deaf = len(sys.argv) > 3 and sys.argv[3] == "deaf"


def serve(ctx, raw, number):
    sock = raw
    try:
        raw.settimeout(10)
        first = raw.recv(1, socket.MSG_PEEK)
        if first != b"\x16":
            data = b""
            try:
                while len(data) < 4096:
                    chunk = raw.recv(4096 - len(data))
                    if not chunk:
                        break
                    data += chunk
            except socket.timeout:
                pass
            say("PLAIN %d %s" % (number, data.hex().upper()))
            return
        conn = sock = ctx.wrap_socket(raw, server_side=True)
        conn.settimeout(None)
        say("TLS %d %s" % (number, read_packet(conn).hex().upper()))
        conn.sendall(b"\x20\x02\x00\x00")
        if deaf:
            say("DEAF %d" % number)
            while True:
                time.sleep(60)
        if number == 1:
            return
        while conn.recv(4096):
            pass
    except (EOFError, OSError, ssl.SSLError) as e:
        say("ERROR %d %s" % (number, e))
    finally:
        say("CLOSED %d" % number)
        sock.close()


def main():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[1], sys.argv[2])
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if deaf:
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    say("PORT %d" % srv.getsockname()[1])
    number = 0
    while True:
        conn, _ = srv.accept()
        number += 1
        threading.Thread(target=serve, args=(ctx, conn, number), daemon=True).start()


if __name__ == "__main__":
    main()
