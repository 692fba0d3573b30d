#!/usr/bin/env python3
"""A TLS client that half-closes: connects to 127.0.0.1:PORT, sends TOTAL
bytes of a fixed pattern (byte i is i mod 251) without reading, then ends its
sending side and reads until the server ends the stream. It ends its side
with a close-notify (and goes on reading, as TLS allows) or, with "fin", with
a bare TCP FIN below TLS. It prints "SHA256 <hex>" of what it read and
"END close-notify <n>" (the server's close-notify came), "END eof <n>" (a TCP
end without close-notify), "END reset <n>" or "END error <text> <n>".
    tls_half_close_client.py PORT TOTAL [close-notify|fin]"""
import hashlib
import socket
import ssl
import sys


def main():
    port, total = int(sys.argv[1]), int(sys.argv[2])
    how = sys.argv[3] if len(sys.argv) > 3 else "close-notify"
    data = (bytes(range(251)) * (total // 251 + 1))[:total]
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    # A fixed small window: the echo backs up in the server while we send,
    # so that much of it is still queued there when our side ends.
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
    sock.connect(("127.0.0.1", port))
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = ctx.wrap_bio(incoming, outgoing)

    def flush():
        out = outgoing.read()
        if out:
            sock.sendall(out)

    def feed():
        chunk = sock.recv(65536)
        if not chunk:
            incoming.write_eof()
            return False
        incoming.write(chunk)
        return True

    while True:
        try:
            tls.do_handshake()
            break
        except ssl.SSLWantReadError:
            flush()
            if not feed():
                print("END error handshake 0", flush=True)
                return
    flush()
    print("HANDSHAKE", flush=True)
    for at in range(0, total, 16384):
        tls.write(data[at:at + 16384])
        flush()
    if how == "fin":
        sock.shutdown(socket.SHUT_WR)
    else:
        try:
            tls.unwrap()
        except ssl.SSLWantReadError:
            pass  # sent; the server's close-notify comes after its data
        flush()
    digest = hashlib.sha256()
    got = 0
    end = "eof"
    try:
        while True:
            try:
                piece = tls.read(65536)
                if not piece:
                    end = "close-notify"
                    break
                got += len(piece)
                digest.update(piece)
                continue
            except ssl.SSLWantReadError:
                pass
            except ssl.SSLZeroReturnError:
                end = "close-notify"
                break
            except ssl.SSLEOFError:
                end = "eof"
                break
            if not feed():
                # Whatever the engine still holds, then the end.
                continue
    except ConnectionResetError:
        end = "reset"
    except ssl.SSLError as e:
        end = "error %s" % e.reason
    print("SHA256 %s" % digest.hexdigest(), flush=True)
    print("END %s %d" % (end, got), flush=True)
    sock.close()


if __name__ == "__main__":
    main()
