#!/usr/bin/env python3
"""Scripted TCP peer for the socket tests.

Listens on 127.0.0.1 (::1 when the mode ends in "6") on a free port, prints "PORT <n>" and serves one
connection according to the mode, then prints what it saw:
  echo            echo every byte until the client closes
  read            read until the client closes
  lateread        read nothing for a second (the client's writes back up), then
                  read until the client closes; also prints "SHA256 <hex>"
  slowread        read nothing until the test writes a line to the input (the
                  client's send backs up, however slowly it runs), then
                  16 KiB every 2 ms until the client closes, then close; also
                  prints "SHA256 <hex>"
  silent          read nothing (the client's writes back up) until stdin ends,
                  then read until the client closes
  closeafter N    read N bytes, then close gracefully
  sendclose HEX   send the bytes, then close gracefully
  reset           accept and reset the connection shortly after
  sendwait HEX    send the bytes, then read until the client closes
  answer N        read nothing until the test writes a line to the input, then
                  read until the client ends its sending side, then send N
                  bytes (byte i is i mod 251) and close; also prints
                  "SHA256 <hex>" of what it read
The final line is "END eof <n>" or "END reset <n>" (bytes received; reset
when the connection was reset, also right after the end of the stream).
"""
import errno
import hashlib
import socket
import struct
import sys
import time


def main():
    mode = sys.argv[1]
    arg = sys.argv[2] if len(sys.argv) > 2 else ""
    family, host = socket.AF_INET, "127.0.0.1"
    if mode.endswith("6"):
        family, host, mode = socket.AF_INET6, "::1", mode[:-1]
    srv = socket.socket(family, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if mode == "silent":
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    elif mode in ("slowread", "answer"):
        # A fixed window: grown by the kernel's tuning (up to tcp_rmem's
        # maximum), it could take all of a client's megabytes at once.
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 262144)
    srv.bind((host, 0))
    srv.listen(1)
    print("PORT %d" % srv.getsockname()[1], flush=True)
    conn, _ = srv.accept()
    total = 0
    how = "eof"
    try:
        if mode == "reset":
            time.sleep(0.3)  # reset an established session, not the handshake
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            print("END reset 0", flush=True)
            return
        if mode == "silent":
            sys.stdin.read()
            # Then it reads what came: the end of the stream or a reset.
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                total += len(data)
            conn.close()
            print("END eof %d" % total, flush=True)
            return
        if mode in ("sendclose", "sendwait"):
            conn.sendall(bytes.fromhex(arg))
            if mode == "sendclose":
                conn.shutdown(socket.SHUT_WR)
                conn.close()
                print("END eof 0", flush=True)
                return
        limit = int(arg) if mode == "closeafter" else None
        digest = hashlib.sha256()
        if mode == "lateread":
            time.sleep(1)
        elif mode in ("slowread", "answer"):
            sys.stdin.readline()
        piece = 16384 if mode == "slowread" else 65536
        while True:
            if mode == "slowread":
                time.sleep(0.002)
            want = piece if limit is None else min(piece, limit - total)
            if want <= 0:
                break
            data = conn.recv(want)
            if not data:
                break
            total += len(data)
            if mode == "echo":
                conn.sendall(data)
            elif mode in ("lateread", "slowread", "answer"):
                digest.update(data)
        if mode in ("lateread", "slowread", "answer"):
            print("SHA256 %s" % digest.hexdigest(), flush=True)
        if mode == "answer":
            size = int(arg)
            conn.sendall((bytes(range(251)) * (size // 251 + 1))[:size])
        if mode in ("read", "lateread", "slowread"):
            # A reset that follows the end of the stream (an abortive close
            # after a shutdown) shows up as a pending socket error.
            time.sleep(0.2)
            err = conn.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
            if err in (errno.ECONNRESET, errno.EPIPE):
                how = "reset"
        conn.close()
    except (ConnectionResetError, BrokenPipeError):
        how = "reset"
    print("END %s %d" % (how, total), flush=True)


if __name__ == "__main__":
    main()
