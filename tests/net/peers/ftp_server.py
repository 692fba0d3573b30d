#!/usr/bin/env python3
# The tests' FTP server (pyftpdlib, Debian python3-pyftpdlib) on a free
# loopback port: one user with a password and anonymous access, both reading
# FOLDER. Prints "PORT n" once it listens.
#   ftp_server.py FOLDER USER PASSWORD [STOP_NAME] [--no-size] [--short NAME] [--drop NAME]
# A download of a file named STOP_NAME sends the first half, then the whole
# server ends at once: a server that stops in the middle of a transfer.
# --no-size: SIZE is not offered. --short NAME: a download of NAME ends after
# the first half with a normal "226". --drop NAME: a download of NAME sends
# the first half, then the server drops that client's connections and goes on
# serving others.
import logging
import os
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder, user, password = sys.argv[1:4]
stop_name = short_name = drop_name = None
no_size = False
rest = sys.argv[4:]
while rest:
    arg = rest.pop(0)
    if arg == '--no-size':
        no_size = True
    elif arg == '--short':
        short_name = rest.pop(0)
    elif arg == '--drop':
        drop_name = rest.pop(0)
    else:
        stop_name = arg


class HalfFile:
    """Hands out the first half of the file, then what `after` gives."""

    def __init__(self, f, after):
        self._f = f
        self._after = after
        self._half_sent = False

    def read(self, n):
        if self._half_sent:
            return self._after()
        self._half_sent = True
        return self._f.read(max(1, os.fstat(self._f.fileno()).st_size // 2))

    def __getattr__(self, name):
        return getattr(self._f, name)


def drop(channel):
    # Both connections end for the client; the server goes on.
    for s in (channel.data_channel, channel):
        if s is not None and s.socket is not None:
            try:
                s.socket.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
    return b''


class Filesystem(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        name = os.path.basename(filename)
        if 'r' not in mode:
            return f
        if stop_name and name == stop_name:
            return HalfFile(f, lambda: os._exit(0))
        if short_name and name == short_name:
            return HalfFile(f, lambda: b'')
        if drop_name and name == drop_name:
            channel = self.cmd_channel
            return HalfFile(f, lambda: drop(channel))
        return f


class Handler(FTPHandler):
    pass


if no_size:
    Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != 'SIZE'}


logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, folder, perm='elr')
authorizer.add_anonymous(folder, perm='elr')
handler = Handler
handler.authorizer = authorizer
handler.abstracted_fs = Filesystem
# Files go through read(), so that the stopping file is seen.
handler.use_sendfile = False
server = FTPServer(('127.0.0.1', 0), handler)
print('PORT %d' % server.socket.getsockname()[1], flush=True)
server.serve_forever()
