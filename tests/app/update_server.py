#!/usr/bin/env python3
"""Fixture server for the update and statistics tests: serves the files of a
folder, records every request as one JSON line, and has a few special paths:
/status/<code>   answers with that status
/slow/<name>     sends the file in small pieces with pauses
/silent...       accepts and never answers
/auth/<name>     the file only with "Authorization: Basic dTpw" (u:p), else 401
POST anything    recorded, answered 200 "OK"
Usage: update_server.py FOLDER LOGFILE [CERT KEY]; prints the port."""
import http.server
import json
import os
import ssl
import sys
import threading
import time

folder, log = sys.argv[1], sys.argv[2]
lock = threading.Lock()
# UPDATE_SERVER_SILENT=1: every request is recorded and never answered.
silent = os.environ.get("UPDATE_SERVER_SILENT") == "1"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body=b""):
        entry = {"method": self.command, "path": self.path,
                 "headers": {k: v for k, v in self.headers.items()},
                 "body": body.decode("utf-8", "replace")}
        with lock, open(log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def answer(self, code, data=b"", reason=None):
        self.send_response(code, reason)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.record(body)
        if silent or self.path.startswith("/silent"):
            time.sleep(120)
            return
        self.answer(200, b"OK")

    def do_GET(self):
        self.record()
        path = self.path.split("?")[0]
        if silent or path.startswith("/silent"):
            time.sleep(120)
            return
        if path.startswith("/status/"):
            self.answer(int(path.split("/")[2]), b"status")
            return
        slow = path.startswith("/slow/")
        if path.startswith("/auth/"):
            if self.headers.get("Authorization") != "Basic dTpw":
                self.answer(401, b"no")
                return
        name = os.path.basename(path)
        full = os.path.join(folder, name)
        if not name or not os.path.isfile(full):
            self.answer(404, b"missing")
            return
        with open(full, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if slow:
            for i in range(0, len(data), 1024):
                self.wfile.write(data[i:i + 1024])
                self.wfile.flush()
                time.sleep(0.05)
        else:
            self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
