#!/usr/bin/env python3
# The tests' FTP server (pyftpdlib, Debian python3-pyftpdlib) on a free
# loopback port: one user with a password and anonymous access, both reading
# FOLDER. Prints "PORT n" once it listens.
#   ftp_server.py FOLDER USER PASSWORD [STOP_NAME]
# A download of a file named STOP_NAME sends the first half, then the whole
# server ends at once: a server that stops in the middle of a transfer.
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder, user, password = sys.argv[1:4]
stop_name = sys.argv[4] if len(sys.argv) > 4 else None


class StoppingFile:
    def __init__(self, f):
        self._f = f
        self._half_sent = False

    def read(self, n):
        if self._half_sent:
            os._exit(0)
        self._half_sent = True
        return self._f.read(max(1, os.fstat(self._f.fileno()).st_size // 2))

    def __getattr__(self, name):
        return getattr(self._f, name)


class Filesystem(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        if stop_name and 'r' in mode and os.path.basename(filename) == stop_name:
            return StoppingFile(f)
        return f


logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, folder, perm='elr')
authorizer.add_anonymous(folder, perm='elr')
handler = FTPHandler
handler.authorizer = authorizer
handler.abstracted_fs = Filesystem
# Files go through read(), so that the stopping file is seen.
handler.use_sendfile = False
server = FTPServer(('127.0.0.1', 0), handler)
print('PORT %d' % server.socket.getsockname()[1], flush=True)
server.serve_forever()
