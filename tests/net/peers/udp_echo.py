#!/usr/bin/env python3
"""UDP echo peer: binds 127.0.0.1 on a free port, prints "PORT <n>", sends
every datagram back to its sender until stdin reaches its end."""
import select
import socket
import sys

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print("PORT %d" % s.getsockname()[1], flush=True)
while True:
    r, _, _ = select.select([s, sys.stdin], [], [], 30)
    if not r:
        break
    if sys.stdin in r:
        if not sys.stdin.read(1):
            break
    if s in r:
        data, addr = s.recvfrom(65536)
        s.sendto(data, addr)
print("END eof 0", flush=True)
