#!/usr/bin/env python3
"""Scripted TCP peer that plays timed steps against one client.

Listens on 127.0.0.1 on a free port, prints "PORT <n>", accepts one
connection and runs the steps given as arguments, in order:
  s:HEX    send the bytes
  w:MS     wait MS milliseconds
  r:N      wait until N bytes in all were received (20 s at most)
  tick:HEX:MS:N  send the bytes N times, MS milliseconds apart
  close    shut down and close the connection
While the steps run, everything the client sends is collected. After the
last step the peer reads until the client closes (unless it closed itself)
and prints "GOT <hex>" (all bytes received), then "END".
"""
import socket
import sys
import threading
import time


def main():
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    print("PORT %d" % srv.getsockname()[1], flush=True)
    conn, _ = srv.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    got = bytearray()
    lock = threading.Lock()
    done = threading.Event()

    def reader():
        try:
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                with lock:
                    got.extend(data)
        except OSError:
            pass
        done.set()

    t = threading.Thread(target=reader, daemon=True)
    t.start()
    closed = False
    for step in sys.argv[1:]:
        kind, _, arg = step.partition(":")
        if kind == "s":
            conn.sendall(bytes.fromhex(arg))
        elif kind == "w":
            time.sleep(int(arg) / 1000.0)
        elif kind == "r":
            limit = time.time() + 20
            while time.time() < limit:
                with lock:
                    if len(got) >= int(arg):
                        break
                time.sleep(0.01)
        elif kind == "tick":
            data, ms, n = arg.split(":")
            for _ in range(int(n)):
                conn.sendall(bytes.fromhex(data))
                time.sleep(int(ms) / 1000.0)
        elif kind == "close":
            try:
                conn.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            time.sleep(0.2)
            closed = True
    if not closed:
        done.wait(60)
    conn.close()
    with lock:
        print("GOT %s" % got.hex(), flush=True)
    print("END", flush=True)


main()
