#!/usr/bin/env python3
"""A client that half-closes: connects to 127.0.0.1:PORT, sends TOTAL bytes of
a fixed pattern, ends its sending side (FIN) and then reads slowly (16 KiB
every 2 ms) until the server ends the stream. It prints
"SHA256 <hex>" of what it read and "END eof <n>" or "END reset <n>".
With "reset" it resets the connection once it has read 64 KiB.
    half_close_client.py PORT TOTAL [reset]"""
import hashlib
import socket
import struct
import sys
import time


def pattern(total):
    # Byte i is i mod 251, as the test makes it.
    return (bytes(range(251)) * (total // 251 + 1))[:total]


def main():
    port, total = int(sys.argv[1]), int(sys.argv[2])
    reset = len(sys.argv) > 3 and sys.argv[3] == "reset"
    data = pattern(total)
    conn = socket.create_connection(("127.0.0.1", port))
    conn.sendall(data)
    conn.shutdown(socket.SHUT_WR)
    digest = hashlib.sha256()
    got = 0
    how = "eof"
    try:
        while True:
            time.sleep(0.002)
            chunk = conn.recv(16384)
            if not chunk:
                break
            got += len(chunk)
            digest.update(chunk)
            if reset and got >= 65536:
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                how = "reset"
                break
    except ConnectionResetError:
        how = "reset"
    print("SHA256 %s" % digest.hexdigest(), flush=True)
    print("END %s %d" % (how, got), flush=True)
    conn.close()


if __name__ == "__main__":
    main()
