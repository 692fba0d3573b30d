#!/usr/bin/env python3
"""TLS echo peer on Python's ssl module: serves one connection on 127.0.0.1
and a free port with the given certificate chain and key, prints "PORT <n>",
sends every byte back, and reports how the connection ended:
"END close-notify <bytes>" when the client ended TLS properly (the peer then
answers with its own close-notify), "END eof <bytes>" for a TCP end without
close-notify, "END error <text>" otherwise.
With "sink N" it reads nothing for a second (so that the client's socket
fills up), then reads N bytes and answers "got N" instead of echoing.
With "count" it sends nothing back, reads late (once the test writes a line
to its input) and in small pieces, and prints "SHA256 <hex>" of what it got
before the end.
With "silent N" it sends N bytes (0: none) after the handshake and then reads
nothing through a small receive buffer. The test's next input line ends the
connection without close-notify: "reset" resets it and prints "END dropped";
"fin" ends the peer's sending side (a bare FIN), prints "END fin" and waits
for the input to end.
With "answer N" it reads until the client's close-notify (what it got is
not echoed), then answers N bytes of a fixed pattern (byte i is i mod 251),
ends TLS with its own close-notify and prints "END answered <bytes read>",
or "END answer-refused <text>" when its TLS engine would not send any more.
    tls_echo.py CERT KEY [tls1.2|tls1.3] [sink N | count | silent N | answer N]"""
import hashlib
import socket
import ssl
import struct
import sys
import time

cert, key = sys.argv[1], sys.argv[2]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
sink = int(sys.argv[5]) if len(sys.argv) > 5 and sys.argv[4] == "sink" else None
count = len(sys.argv) > 4 and sys.argv[4] == "count"
silent = int(sys.argv[5]) if len(sys.argv) > 5 and sys.argv[4] == "silent" else None
answer = int(sys.argv[5]) if len(sys.argv) > 5 and sys.argv[4] == "answer" else None
digest = hashlib.sha256()
if len(sys.argv) > 3:
    v = {"tls1.2": ssl.TLSVersion.TLSv1_2, "tls1.3": ssl.TLSVersion.TLSv1_3}[sys.argv[3]]
    ctx.minimum_version = v
    ctx.maximum_version = v

lsock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
if silent is not None:
    # A fixed small window (inherited by the accepted socket): the client's
    # sends back up at once.
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
lsock.bind(("127.0.0.1", 0))
lsock.listen(1)
print("PORT %d" % lsock.getsockname()[1], flush=True)
total = 0
try:
    # No deadlines: the peer ends with the test, which bounds its own waits.
    raw, _ = lsock.accept()
    # A TCP end without close-notify raises instead of reading as an end.
    conn = ctx.wrap_socket(raw, server_side=True, suppress_ragged_eofs=False)
    print("VERSION %s" % conn.version(), flush=True)
    if silent is not None:
        if silent > 0:
            conn.sendall(bytes(range(256)) * (silent // 256) + bytes(silent % 256))
        how = sys.stdin.readline().strip()
        if how == "fin":
            conn.shutdown(socket.SHUT_WR)  # the socket's, below TLS
            print("END fin", flush=True)
            sys.stdin.read()
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()
        print("END dropped", flush=True)
        sys.exit(0)
    if sink is not None:
        time.sleep(1)
        while total < sink:
            data = conn.recv(65536)
            if not data:
                break
            total += len(data)
        conn.sendall(b"got %d\n" % total)
    if answer is not None:
        while True:
            data = conn.recv(65536)
            if not data:
                break
            total += len(data)
        try:
            conn.sendall((bytes(range(251)) * (answer // 251 + 1))[:answer])
        except (OSError, ssl.SSLError) as e:
            print("END answer-refused %s %d" % (e, total), flush=True)
            sys.exit(0)
        try:
            conn.unwrap()
        except (OSError, ssl.SSLError):
            pass
        raw.close()
        print("END answered %d" % total, flush=True)
        sys.exit(0)
    if count:
        sys.stdin.readline()
    while True:
        try:
            data = conn.recv(65536)
        except ssl.SSLEOFError:
            print("END eof %d" % total, flush=True)
            break
        if not data:
            if count:
                print("SHA256 %s" % digest.hexdigest(), flush=True)
            try:
                conn.unwrap()
            except (OSError, ssl.SSLError):
                pass
            print("END close-notify %d" % total, flush=True)
            break
        total += len(data)
        if count:
            digest.update(data)
        else:
            conn.sendall(data)
    raw.close()
except Exception as e:  # the test reads the report
    print("END error %s %d" % (e, total), flush=True)
