#!/usr/bin/env python3
"""Relay that passes a server's bytes to the client slowly.

    slow_relay.py TARGET_PORT CHUNK MS

Listens on 127.0.0.1 on a free port, prints "PORT <n>", accepts one client,
connects to 127.0.0.1:TARGET_PORT and passes the client's bytes on at once,
the server's bytes CHUNK at a time, MS milliseconds apart. Ends when either
side closes."""
import socket
import sys
import threading
import time

target, chunk, pause = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]) / 1000.0
srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.bind(("127.0.0.1", 0))
srv.listen(1)
print("PORT %d" % srv.getsockname()[1], flush=True)
client, _ = srv.accept()
server = socket.create_connection(("127.0.0.1", target))


def upstream():
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            server.sendall(data)
    except OSError:
        pass
    try:
        server.shutdown(socket.SHUT_WR)
    except OSError:
        pass


threading.Thread(target=upstream, daemon=True).start()
try:
    while True:
        data = server.recv(chunk)
        if not data:
            break
        client.sendall(data)
        time.sleep(pause)
except OSError:
    pass
client.close()
print("END", flush=True)
