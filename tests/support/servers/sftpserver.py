#!/usr/bin/python3
"""Loopback SFTP server for tests on paramiko: one folder served as "/", password log-in, listings that
the test may add names to, and switchable faults.

Prints "PORT <n>" on stdout once it listens on 127.0.0.1, then serves until its stdin closes; a line "cut" on
stdin closes every session so far (the listener stays). Everything runs in this one process, so stopping it
(SIGSTOP) freezes every session at once. With --events, each accepted log-in adds a line "login" to that file
and each session that ends a line "closed".
"""
import argparse
import json
import os
import socket
import stat
import struct
import sys
import threading
import time

import paramiko
from paramiko import SFTPAttributes, SFTPHandle, SFTPServer, SFTPServerInterface
from paramiko.message import Message
from paramiko.sftp import CMD_EXTENDED, CMD_EXTENDED_REPLY, CMD_INIT, CMD_REALPATH, CMD_VERSION, SFTPError


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True, action="append", help="a password it takes (repeatable)")
    parser.add_argument("--host-key", required=True, help="OpenSSH private key file (ed25519)")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--entries", default="",
                        help='JSON file {"/folder": [{"name": ..., "dir": bool, "size": n}]}, read at '
                             "each listing: entries shown in that folder on top of the real ones")
    parser.add_argument("--fault", default="",
                        help="comma-separated: full-disk | crowded-folder | drop-after-login | no-rename-over "
                             "(a rename onto an existing name fails) | no-rename-again (and so does every later "
                             "rename of a file once refused) | bare-write-failure (writes fail with a bare "
                             "\"Failure\", as OpenSSH's on a full disk) | statvfs (statvfs@openssh.com is "
                             "offered) | statvfs-full (and says no space is left) | "
                             "no-renames (every rename is refused, as sftp-server -P rename,posix-rename) | "
                             "slow-live-writes (a write over an existing file, not a temporary copy, waits "
                             "50 ms at each piece)")
    parser.add_argument("--refused-rename-names", default="",
                        help="file of names, read at each rename: a rename onto one of those names is refused, "
                             "as by a host's filter on names")
    parser.add_argument("--rate", type=int, default=0, help="bytes per second an upload is taken at most")
    parser.add_argument("--events", default="", help="file that log-ins and closed sessions are noted in")
    args = parser.parse_args()
    faults = set(filter(None, args.fault.split(",")))
    refused_renames = set()

    def refused_rename_names():
        if not args.refused_rename_names or not os.path.exists(args.refused_rename_names):
            return set()
        with open(args.refused_rename_names, encoding="utf-8") as stream:
            return set(filter(None, stream.read().splitlines()))

    events_lock = threading.Lock()

    def note(event):
        if not args.events:
            return
        with events_lock, open(args.events, "a", encoding="utf-8") as stream:
            stream.write(event + "\n")

    root = os.path.realpath(args.root)
    host_key = paramiko.Ed25519Key(filename=args.host_key)

    def clean(path):
        # Like a server that resolves ".." itself: a path never leaves the served folder.
        return os.path.normpath("/" + path.lstrip("/"))

    def real_path(path):
        return os.path.join(root, clean(path).lstrip("/"))

    def added_entries(path):
        if not args.entries or not os.path.exists(args.entries):
            return []
        with open(args.entries, encoding="utf-8") as stream:
            table = json.load(stream)
        return table.get(clean(path), [])

    class Auth(paramiko.ServerInterface):
        def check_auth_password(self, username, password):
            if username == args.user and password in args.password:
                note("login")
                return paramiko.AUTH_SUCCESSFUL
            return paramiko.AUTH_FAILED

        def get_allowed_auths(self, username):
            return "password"

        def check_channel_request(self, kind, chanid):
            if kind == "session":
                return paramiko.OPEN_SUCCEEDED
            return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    class Handle(SFTPHandle):
        def write(self, offset, data):
            if "full-disk" in faults or "bare-write-failure" in faults:
                return paramiko.SFTP_FAILURE
            if args.rate:
                time.sleep(len(data) / args.rate)
            if getattr(self, "slow", False):
                time.sleep(0.05)
            return super().write(offset, data)

        def stat(self):
            try:
                return SFTPAttributes.from_stat(os.fstat(self.readfile.fileno()))
            except OSError as error:
                return SFTPServer.convert_errno(error.errno)

    def errno_of(error):
        return SFTPServer.convert_errno(error.errno)

    class Files(SFTPServerInterface):
        def canonicalize(self, path):
            return clean(path)

        def list_folder(self, path):
            folder = real_path(path)
            try:
                out = []
                for name in os.listdir(folder):
                    attributes = SFTPAttributes.from_stat(os.lstat(os.path.join(folder, name)))
                    attributes.filename = name
                    out.append(attributes)
            except OSError as error:
                return errno_of(error)
            for entry in added_entries(path):
                attributes = SFTPAttributes()
                attributes.filename = entry["name"]
                is_dir = entry.get("dir", False)
                attributes.st_mode = (stat.S_IFDIR | 0o755) if is_dir else (stat.S_IFREG | 0o644)
                attributes.st_size = entry.get("size", 5)
                attributes.st_uid = attributes.st_gid = 0
                attributes.st_atime = attributes.st_mtime = int(time.time())
                out.append(attributes)
            return out

        def stat(self, path):
            try:
                return SFTPAttributes.from_stat(os.stat(real_path(path)))
            except OSError as error:
                return errno_of(error)

        def lstat(self, path):
            try:
                return SFTPAttributes.from_stat(os.lstat(real_path(path)))
            except OSError as error:
                return errno_of(error)

        def open(self, path, flags, attr):
            target = real_path(path)
            live = os.path.isfile(target) and not target.endswith(".quillet-upload")
            try:
                fd = os.open(target, flags, 0o644)
            except OSError as error:
                return errno_of(error)
            if flags & os.O_WRONLY:
                mode = "ab" if flags & os.O_APPEND else "wb"
            elif flags & os.O_RDWR:
                mode = "a+b" if flags & os.O_APPEND else "r+b"
            else:
                mode = "rb"
            handle = Handle(flags)
            handle.filename = target
            handle.slow = "slow-live-writes" in faults and live and bool(flags & (os.O_WRONLY | os.O_RDWR))
            handle.readfile = handle.writefile = os.fdopen(fd, mode)
            return handle

        def remove(self, path):
            # Removals go to the log, so a test can tell which names were ever gone.
            print("remove %s" % clean(path), file=sys.stderr, flush=True)
            try:
                os.remove(real_path(path))
            except OSError as error:
                return errno_of(error)
            return paramiko.SFTP_OK

        def rename(self, oldpath, newpath):
            if "no-renames" in faults or os.path.basename(clean(newpath)) in refused_rename_names():
                return paramiko.SFTP_PERMISSION_DENIED
            if "no-rename-over" in faults:
                source = clean(oldpath)
                if os.path.lexists(real_path(newpath)) or (
                        "no-rename-again" in faults and source in refused_renames):
                    refused_renames.add(source)
                    return paramiko.SFTP_FAILURE
            try:
                os.rename(real_path(oldpath), real_path(newpath))
            except OSError as error:
                return errno_of(error)
            return paramiko.SFTP_OK

        posix_rename = rename

        def mkdir(self, path, attr):
            try:
                os.mkdir(real_path(path))
            except OSError as error:
                return errno_of(error)
            return paramiko.SFTP_OK

        def rmdir(self, path):
            try:
                os.rmdir(real_path(path))
            except OSError as error:
                return errno_of(error)
            return paramiko.SFTP_OK

        def chattr(self, path, attr):
            return paramiko.SFTP_OK

    class CrowdedFolder(SFTPHandle):
        """A folder of 3,000,000 entries, made as they are read: paramiko's own handle copies the rest of its
        list for every 16 names it hands out."""

        def __init__(self):
            super().__init__()
            self._next = 0

        def _get_next_files(self):
            names = []
            while self._next < 3000000 and len(names) < 16:
                attributes = SFTPAttributes()
                attributes.filename = "entry-%07d" % self._next
                attributes.st_mode = stat.S_IFREG | 0o644
                attributes.st_size = 5
                attributes.st_uid = attributes.st_gid = 0
                attributes.st_atime = attributes.st_mtime = 1767261600
                names.append(attributes)
                self._next += 1
            return names

    class Subsystem(SFTPServer):
        # The connection drops at the client's first request after its log-in (REALPATH of its folder).
        def _process(self, t, request_number, msg):
            if "drop-after-login" in faults and t == CMD_REALPATH:
                self.sock.get_transport().close()
                return
            if "statvfs" in faults and t == CMD_EXTENDED:
                if msg.get_text() == "statvfs@openssh.com":
                    self._statvfs(request_number, msg.get_text())
                    return
                msg.rewind()
                msg.get_int()  # the request number, which the base class reads again
            return super()._process(t, request_number, msg)

        # As OpenSSH's server offers it: the version reply names the extension.
        def _send_server_version(self):
            if "statvfs" not in faults:
                return super()._send_server_version()
            t, data = self._read_packet()
            if t != CMD_INIT:
                raise SFTPError("Incompatible sftp protocol")
            version = struct.unpack(">I", data[:4])[0]
            reply = Message()
            reply.add_int(3)
            reply.add("check-file", "md5,sha1", "statvfs@openssh.com", "2")
            self._send_packet(CMD_VERSION, reply)
            return version

        def _statvfs(self, request_number, path):
            try:
                disk = os.statvfs(real_path(path))
            except OSError as error:
                self._send_status(request_number, errno_of(error))
                return
            free = 0 if "statvfs-full" in faults else disk.f_bfree
            available = 0 if "statvfs-full" in faults else disk.f_bavail
            reply = Message()
            reply.add_int(request_number)
            for value in (disk.f_bsize, disk.f_frsize, disk.f_blocks, free, available, disk.f_files,
                          disk.f_ffree, disk.f_favail, 0, disk.f_flag, disk.f_namemax):
                reply.add_int64(value)
            self._send_packet(CMD_EXTENDED_REPLY, reply)

        # A folder named "crowded" holds millions of entries.
        def _open_folder(self, request_number, path):
            if "crowded-folder" in faults and os.path.basename(clean(path)) == "crowded":
                self._send_handle_response(request_number, CrowdedFolder(), True)
                return
            return super()._open_folder(request_number, path)

        # A full disk answers as OpenSSH's server does on ENOSPC, but with the reason in words.
        def _send_status(self, request_number, code, desc=None):
            if "full-disk" in faults and code == paramiko.SFTP_FAILURE and desc is None:
                desc = "No space left on device"
            return super()._send_status(request_number, code, desc)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(50)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    transports = []

    def serve(connection):
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        transport = paramiko.Transport(connection)
        transport.add_server_key(host_key)
        transport.set_subsystem_handler("sftp", Subsystem, Files)
        transports.append(transport)
        try:
            transport.start_server(server=Auth())
        except (paramiko.SSHException, EOFError, OSError):
            transport.close()
        try:
            transport.join()
        except RuntimeError:
            pass  # never started
        note("closed")

    def accept():
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(connection,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    # Stop when the parent goes away: stdin closes with it.
    for line in sys.stdin:
        if line.strip() == "cut":
            for transport in list(transports):
                transport.close()
    listener.close()
    for transport in transports:
        transport.close()


if __name__ == "__main__":
    main()
