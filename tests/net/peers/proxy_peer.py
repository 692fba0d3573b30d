#!/usr/bin/env python3
"""Scripted proxy peer for the socket tests (HTTP CONNECT and SOCKS).

Usage: proxy_peer.py SCRIPT.json

The script is {"connections": [[action, ...], ...]}: the peer listens on
127.0.0.1 on a free port, prints "PORT <n>", then serves one connection per
list, in order, running its actions:
  ["recv_http"]            read a request up to the empty line; prints "REQ <i> <hex>"
  ["recv", n]              read exactly n bytes; prints "RECV <i> <hex>"
  ["send", hex]            send bytes
  ["send_text", text]      send text (latin-1)
  ["send_split", hex, ms]  send the bytes one at a time, ms apart
  ["sleep", ms]
  ["close"]                close the connection now
  ["echo"]                 echo until the client closes
  ["drain"]                read until the client closes; prints "DRAIN <i> <n>"
  ["digest", password]     check a Digest answer (MD5, qop auth) against the
                           password; prints "DIGEST <i> ok|bad <uri>"
  ["ntlm", user, password] answer an NTLM login: a type-1 request gets a 407
                           with a challenge, the type-3 answer is checked by
                           recomputing its NTLMv2 response from the password;
                           prints "NTLM <i> ok|bad <user> <domain>" and answers
                           200 (then echoes) or 407 and closes.
Every line is flushed; "END" follows the last connection.
"""
import base64
import hashlib
import hmac
import json
import os
import socket
import struct
import sys
import time


def md4(data):
    """MD4 (RFC 1320); the system's OpenSSL keeps it in its legacy provider."""
    def f(x, y, z): return (x & y) | (~x & z)
    def g(x, y, z): return (x & y) | (x & z) | (y & z)
    def h(x, y, z): return x ^ y ^ z
    def rol(v, s): return ((v << s) | (v >> (32 - s))) & 0xFFFFFFFF
    msg = bytearray(data)
    length = (8 * len(data)) & 0xFFFFFFFFFFFFFFFF
    msg.append(0x80)
    while len(msg) % 64 != 56:
        msg.append(0)
    msg += struct.pack("<Q", length)
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    for off in range(0, len(msg), 64):
        x = struct.unpack("<16I", msg[off:off + 64])
        aa, bb, cc, dd = a, b, c, d
        for i in range(16):
            k = i
            s = (3, 7, 11, 19)[i % 4]
            if i % 4 == 0: a = rol((a + f(b, c, d) + x[k]) & 0xFFFFFFFF, s)
            elif i % 4 == 1: d = rol((d + f(a, b, c) + x[k]) & 0xFFFFFFFF, s)
            elif i % 4 == 2: c = rol((c + f(d, a, b) + x[k]) & 0xFFFFFFFF, s)
            else: b = rol((b + f(c, d, a) + x[k]) & 0xFFFFFFFF, s)
        for i in range(16):
            k = (i % 4) * 4 + i // 4
            s = (3, 5, 9, 13)[i % 4]
            t = 0x5A827999
            if i % 4 == 0: a = rol((a + g(b, c, d) + x[k] + t) & 0xFFFFFFFF, s)
            elif i % 4 == 1: d = rol((d + g(a, b, c) + x[k] + t) & 0xFFFFFFFF, s)
            elif i % 4 == 2: c = rol((c + g(d, a, b) + x[k] + t) & 0xFFFFFFFF, s)
            else: b = rol((b + g(c, d, a) + x[k] + t) & 0xFFFFFFFF, s)
        order = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)
        for i in range(16):
            k = order[i]
            s = (3, 9, 11, 15)[i % 4]
            t = 0x6ED9EBA1
            if i % 4 == 0: a = rol((a + h(b, c, d) + x[k] + t) & 0xFFFFFFFF, s)
            elif i % 4 == 1: d = rol((d + h(a, b, c) + x[k] + t) & 0xFFFFFFFF, s)
            elif i % 4 == 2: c = rol((c + h(d, a, b) + x[k] + t) & 0xFFFFFFFF, s)
            else: b = rol((b + h(c, d, a) + x[k] + t) & 0xFFFFFFFF, s)
        a, b, c, d = [(v + w) & 0xFFFFFFFF for v, w in zip((a, b, c, d), (aa, bb, cc, dd))]
    return struct.pack("<4I", a, b, c, d)


def out(line):
    print(line, flush=True)


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def recv_http(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(1)
        if not chunk:
            break
        data += chunk
    return data


def av_pair(kind, text):
    v = text.encode("utf-16-le")
    return struct.pack("<HH", kind, len(v)) + v


def ntlm_challenge(server_challenge):
    target = "DOM".encode("utf-16-le")
    info = av_pair(2, "DOM") + av_pair(1, "SERVER") + struct.pack("<HH", 0, 0)
    flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00010000 | 0x00080000 | 0x00800000
    head = 48
    msg = b"NTLMSSP\0" + struct.pack("<I", 2)
    msg += struct.pack("<HHI", len(target), len(target), head)
    msg += struct.pack("<I", flags) + server_challenge + b"\0" * 8
    msg += struct.pack("<HHI", len(info), len(info), head + len(target))
    return msg + target + info


def field(msg, at):
    length, _, offset = struct.unpack("<HHI", msg[at:at + 8])
    return msg[offset:offset + length]


def authorization(request):
    for line in request.split(b"\r\n"):
        if line.lower().startswith(b"proxy-authorization: ntlm "):
            return base64.b64decode(line[len(b"proxy-authorization: ntlm "):])
    return b""


def ntlm(conn, index, user, password):
    request = recv_http(conn)
    out("REQ %d %s" % (index, request.hex()))
    type1 = authorization(request)
    if type1[:8] != b"NTLMSSP\0" or struct.unpack("<I", type1[8:12])[0] != 1:
        conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
        out("NTLM %d bad-type1" % index)
        return False
    server_challenge = os.urandom(8)
    challenge = base64.b64encode(ntlm_challenge(server_challenge)).decode()
    body = b"<html>login</html>"
    conn.sendall(("HTTP/1.1 407 Proxy Authentication Required\r\n"
                  "Proxy-Authenticate: NTLM %s\r\nContent-Length: %d\r\n"
                  "Proxy-Connection: keep-alive\r\n\r\n" % (challenge, len(body))).encode() + body)
    request = recv_http(conn)
    out("REQ %d %s" % (index, request.hex()))
    type3 = authorization(request)
    nt = field(type3, 20)
    domain = field(type3, 28).decode("utf-16-le", "replace")
    name = field(type3, 36).decode("utf-16-le", "replace")
    nt_hash = md4(password.encode("utf-16-le"))
    v2_hash = hmac.new(nt_hash, (name.upper() + domain).encode("utf-16-le"), hashlib.md5).digest()
    proof = hmac.new(v2_hash, server_challenge + nt[16:], hashlib.md5).digest()
    ok = len(nt) > 24 and proof == nt[:16] and name == user
    out("NTLM %d %s %s %s" % (index, "ok" if ok else "bad", name, domain))
    if ok:
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    else:
        conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n"
                     b"Proxy-Connection: close\r\nContent-Length: 0\r\n\r\n")
    return ok


def digest(conn, index, password):
    request = recv_http(conn)
    out("REQ %d %s" % (index, request.hex()))
    params = {}
    for line in request.split(b"\r\n"):
        if line.lower().startswith(b"proxy-authorization: digest "):
            text = line[len(b"proxy-authorization: digest "):].decode("latin-1")
            for part in text.split(","):
                k, _, v = part.strip().partition("=")
                params[k] = v.strip('"')
    md5 = lambda t: hashlib.md5(t.encode("latin-1")).hexdigest()
    ha1 = md5("%s:%s:%s" % (params.get("username"), params.get("realm"), password))
    ha2 = md5("CONNECT:%s" % params.get("uri"))
    expected = md5(":".join([ha1, params.get("nonce", ""), params.get("nc", ""), params.get("cnonce", ""),
                             params.get("qop", ""), ha2]))
    ok = params.get("response") == expected
    out("DIGEST %d %s %s" % (index, "ok" if ok else "bad", params.get("uri")))
    conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n" if ok else
                 b"HTTP/1.1 407 Denied\r\nProxy-Connection: close\r\nContent-Length: 0\r\n\r\n")
    return ok


def serve(conn, index, actions):
    for action in actions:
        kind = action[0]
        if kind == "recv_http":
            out("REQ %d %s" % (index, recv_http(conn).hex()))
        elif kind == "recv":
            out("RECV %d %s" % (index, recv_exact(conn, action[1]).hex()))
        elif kind == "send":
            conn.sendall(bytes.fromhex(action[1]))
        elif kind == "send_text":
            conn.sendall(action[1].encode("latin-1"))
        elif kind == "send_split":
            for b in bytes.fromhex(action[1]):
                conn.sendall(bytes([b]))
                time.sleep(action[2] / 1000.0)
        elif kind == "sleep":
            time.sleep(action[1] / 1000.0)
        elif kind == "close":
            return
        elif kind == "echo":
            while True:
                data = conn.recv(65536)
                if not data:
                    return
                conn.sendall(data)
        elif kind == "drain":
            total = 0
            try:
                while True:
                    data = conn.recv(65536)
                    if not data:
                        break
                    total += len(data)
            except ConnectionResetError:
                pass  # the client's close may be a reset
            out("DRAIN %d %d" % (index, total))
        elif kind == "digest":
            if not digest(conn, index, action[1]):
                return
        elif kind == "ntlm":
            if not ntlm(conn, index, action[1], action[2]):
                return
        else:
            raise SystemExit("unknown action " + kind)


def main():
    with open(sys.argv[1]) as f:
        script = json.load(f)
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(4)
    out("PORT %d" % srv.getsockname()[1])
    for index, actions in enumerate(script["connections"]):
        conn, _ = srv.accept()
        try:
            serve(conn, index, actions)
        except (ConnectionResetError, BrokenPipeError):
            out("RESET %d" % index)
        finally:
            conn.close()
    out("END")


if __name__ == "__main__":
    main()
