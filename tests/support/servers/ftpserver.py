#!/usr/bin/python3
"""Loopback FTP / explicit FTPS server for tests, with switchable faults.

Prints "PORT <n>" on stdout once it listens on 127.0.0.1, then serves until terminated.
"""
import argparse
import errno
import json
import os
import stat
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler, DTPHandler, TLS_DTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import ThreadedFTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert", help="PEM file with certificate and key: explicit TLS")
    parser.add_argument("--fault", default="",
                        help="comma-separated: refuse-retr | slow-reply | drop-data | too-many | own-names | "
                             "no-size | no-rename | no-mlsd | dos-list | dos-24h (with dos-list: 24-hour times, 4-digit "
                             "years) | garbled-list | slow-commands | "
                             "bent-listings | mlsd-550 | size-550 | full-disk | drop-folder-commands | "
                             "no-rename-over (RNTO onto an existing name is refused) | no-rename-again (and "
                             "so is every later rename of a file once refused) | rename-filter (RNTO onto a \".mp4\" name is "
                             "refused) | rnfr-550 (every RNFR is refused) | busy-renames (the first two RNFR the "
                             "server gets are refused as a busy file) | drop-after-login | "
                             "ascii-size (SIZE in ASCII type counts each bare LF as CR LF, as inetutils ftpd "
                             "does) | rnfr-504-once (the first RNFR is answered 504) | close-after-refusal (with no-rename-over: the "
                             "control connection drops at the next command after a refused RNTO, unanswered, "
                             "as one the server closed before the client saw it) | write-live-after-listing "
                             "(right after a listing of a folder, the live name of each copy aside there is "
                             "written, as by someone else) | slow-live-writes (an upload over an existing "
                             "file, not a temporary copy, waits 100 ms at each piece) | refuse-listings-after-lost-reply "
                             "(once a reply was withheld (--unanswered), every listing is refused)")
    parser.add_argument("--delay", type=float, default=5.0,
                        help="seconds of a slow reply, or of every command with slow-commands")
    parser.add_argument("--max-cons", type=int, default=0)
    parser.add_argument("--rate", type=int, default=0, help="bytes per second an upload is read at most")
    parser.add_argument("--cut-names", default="",
                        help="file of names, one a line, read at each upload: an upload to one of those "
                             "names loses its data connection after its first chunk, which stays stored")
    parser.add_argument("--fail-names", default="",
                        help="file of names, read at each upload: an upload to one of those names fails after "
                             "its first chunk with \"451 Failure writing to local file.\", as vsftpd's on a "
                             "full or failing disk")
    parser.add_argument("--refused-rename-names", default="",
                        help="file of names, read at each rename: RNTO onto one of those names is refused, as "
                             "by a host's filter on names")
    parser.add_argument("--rename-replies", default="",
                        help="file of replies, one a line: each RNFR takes the first line left, and is "
                             "refused with it")
    parser.add_argument("--exit-names", default="",
                        help="file of names, read at each rename: once a file of one of those names has moved "
                             "to its \".old.quillet-upload\" name, the server process ends at once, as if "
                             "killed")
    parser.add_argument("--drop-names", default="",
                        help="file of names, read at each upload: an upload to one of those names loses its "
                             "control connection before the transfer")
    parser.add_argument("--unanswered", default="",
                        help="file of lines \"VERB name\" (name: the last part of the command's path), read at "
                             "each command: the server carries out the command the first line names and closes "
                             "the control connection in place of its final reply; the line then goes from the "
                             "file, and the next one waits for its command")
    parser.add_argument("--entries", default="",
                        help='JSON file {"/folder": [{"name": ..., "dir": bool, "size": n}]}, read at '
                             "each listing: entries shown in that folder on top of the real ones")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    base = TLS_FTPHandler if args.cert else FTPHandler
    faults = set(filter(None, args.fault.split(",")))

    class DroppingDTP(DTPHandler):
        """Data channel that closes abruptly after the first chunk."""

        def handle_read(self):
            super().handle_read()
            if "drop-data" in faults:
                self.socket.close()
                self.close()

        # The base class binds its own handle_read to the event; an upload must meet the fault too.
        handle_read_event = handle_read

        def initiate_send(self):
            if "drop-data" in faults:
                self.close()
                return
            super().initiate_send()

    def names_in(path):
        if not path or not os.path.exists(path):
            return set()
        with open(path, encoding="utf-8") as stream:
            return set(filter(None, stream.read().splitlines()))

    def names_in_order(path):
        if not path or not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as stream:
            return list(filter(None, stream.read().splitlines()))

    def names_to_cut():
        return names_in(args.cut_names)

    class CuttingDTP(DTPHandler):
        """Data channel of an upload to a chosen name that closes after the first chunk, as a connection
        that breaks under way ("426"), or as a disk that fails ("451", --fail-names): what arrived stays
        in the file."""

        def handle_read(self):
            super().handle_read()
            if not hasattr(self, "_cut"):
                name = os.path.basename(getattr(self.file_obj, "name", ""))
                self._failed = self.receive and name in names_in(args.fail_names)
                self._cut = self.receive and (name in names_to_cut() or self._failed)
            if self._cut:
                reply = ("451 Failure writing to local file." if self._failed
                         else "426 Connection closed; transfer aborted.")
                self._resp = (reply, lambda *args: None)
                self.socket.close()
                self.close()

        handle_read_event = handle_read

    class SlowLiveDTP(DTPHandler):
        """Data channel of an upload that writes over an existing file slowly, piece by piece."""

        def handle_read(self):
            super().handle_read()
            if getattr(self.cmd_channel, "live_write", False):
                time.sleep(0.1)

        handle_read_event = handle_read

    class EarlyHandshakeDTP(TLS_DTPHandler):
        """Clients such as curl start the data connection's TLS handshake before they send the transfer
        command; stock pyftpdlib closes a data channel that turns readable that early."""

        def readable(self):
            if getattr(self, "_ssl_accepting", False):
                return True
            if not self.receive and not self._initialized:
                return False
            return super().readable()

        # A client that gives up before the transfer command (SIZE refused a download) closes the data
        # connection, under load still mid-handshake. Stock pyftpdlib drops such an unused channel without
        # a word; answering "226" here would put an unasked reply on the control connection, which the
        # client then reads as the reply to its next command.
        def handle_close(self):
            if not self.receive and not self._initialized:
                self.close()
                return
            super().handle_close()

    class DosListingFS(AbstractedFS):
        """Listings as Windows servers give them by default: "12-14-26  10:30AM  <DIR>  assets"."""

        def format_list(self, basedir, listing, ignore_err=True):
            for name in listing:
                try:
                    st = self.lstat(os.path.join(basedir, name))
                except OSError:
                    if ignore_err:
                        continue
                    raise
                shape = "%m-%d-%Y  %H:%M" if "dos-24h" in faults else "%m-%d-%y  %I:%M%p"
                stamp = time.strftime(shape, time.gmtime(st.st_mtime))
                column = "<DIR>" if stat.S_ISDIR(st.st_mode) else str(st.st_size)
                yield ("%s %20s %s\r\n" % (stamp, column, name)).encode("utf8")

    class GarbledListingFS(AbstractedFS):
        """A listing in no format a client knows."""

        def format_list(self, basedir, listing, ignore_err=True):
            for name in listing:
                yield ("~~ %s ~~ something odd\r\n" % name).encode("utf8")

    class ChosenListings(AbstractedFS):
        """Listings (LIST, STAT, MLSD) that show the entries the test chose on top of the real ones."""

        def _added(self, basedir):
            if not args.entries or not os.path.exists(args.entries):
                return []
            with open(args.entries, encoding="utf-8") as stream:
                table = json.load(stream)
            return table.get(self.fs2ftp(basedir), [])

        def format_list(self, basedir, listing, ignore_err=True):
            yield from super().format_list(basedir, listing, ignore_err)
            for entry in self._added(basedir):
                kind = "d" if entry.get("dir") else "-"
                line = "%srw-r--r--   1 owner    group    %8d Jan 01 10:00 %s\r\n" % (
                    kind, entry.get("size", 5), entry["name"])
                yield line.encode("utf8", self.cmd_channel.unicode_errors)

        def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
            yield from super().format_mlsx(basedir, listing, perms, facts, ignore_err)
            for entry in self._added(basedir):
                kind = "dir" if entry.get("dir") else "file"
                line = "type=%s;size=%d;modify=20260101100000;perm=r; %s\r\n" % (
                    kind, entry.get("size", 5), entry["name"])
                yield line.encode("utf8", self.cmd_channel.unicode_errors)

    def bent(base_fs):
        """Listings without end in folders of these names, which the test makes: "endless-line" answers one
        line that never ends, "endless-lines" empty lines without end, "crowded" 250,000 entries."""

        endless = {"endless-line": b"x" * 65536, "endless-lines": b"\r\n" * 32768}

        class BentListings(base_fs):
            def _bent(self, basedir, plain_line):
                name = os.path.basename(os.path.normpath(basedir))
                if name in endless:
                    # Bounded only so that a client that never stops reading cannot keep it up for ever.
                    for _ in range(16384):
                        yield endless[name]
                    return True
                if name == "crowded":
                    for number in range(250000):
                        yield plain_line("entry-%06d" % number)
                    return True
                return False

            def format_list(self, basedir, listing, ignore_err=True):
                done = yield from self._bent(basedir, lambda name: (
                    "-rw-r--r--   1 owner    group           5 Jan 01 10:00 %s\r\n" % name).encode())
                if not done:
                    yield from super().format_list(basedir, listing, ignore_err)

            def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
                done = yield from self._bent(basedir, lambda name: (
                    "type=file;size=5;modify=20260101100000;perm=r; %s\r\n" % name).encode())
                if not done:
                    yield from super().format_mlsx(basedir, listing, perms, facts, ignore_err)

        return BentListings

    class FullFile:
        """A file on a disk that fills up after its first 64 KB."""

        def __init__(self, real):
            self._real = real
            self._written = 0

        def write(self, data):
            self._written += len(data)
            if self._written > 65536:
                raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
            return self._real.write(data)

        def __getattr__(self, name):
            return getattr(self._real, name)

    sessions = set()
    sessions_lock = threading.Lock()
    cwd_lock = threading.Lock()
    refused_renames = set()
    busy_renames = [0]
    unknown_renames = [0]
    limit = max(args.max_cons, 1) if "too-many" in faults else 0
    unanswered_lock = threading.Lock()
    reply_lost = [False]

    def take_unanswered(cmd, arg):
        """True when the first line of the --unanswered file names this command; the line is taken out."""
        if not args.unanswered:
            return False
        line = "%s %s" % (cmd, os.path.basename(os.path.normpath(arg or "/")))
        with unanswered_lock:
            if not os.path.exists(args.unanswered):
                return False
            with open(args.unanswered, encoding="utf-8") as stream:
                lines = stream.read().splitlines()
            if not lines or lines[0] != line:
                return False
            del lines[0]
            reply_lost[0] = True
            with open(args.unanswered + ".new", "w", encoding="utf-8") as stream:
                stream.write("".join(entry + "\n" for entry in lines))
            os.replace(args.unanswered + ".new", args.unanswered)
            return True

    class Handler(base):
        banner = "Quillet test FTP server ready."
        # pyftpdlib holds a refused log-in's reply back three seconds; the tests wait on the reply itself.
        auth_failed_timeout = 0

        # Counted at USER, so a client that only checks that the port answers takes no slot.
        def ftp_USER(self, line):
            if limit:
                with sessions_lock:
                    if self not in sessions and len(sessions) >= limit:
                        self.respond("421 Too many connections. Service temporarily unavailable.")
                        self.close_when_done()
                        return
                    sessions.add(self)
            return super().ftp_USER(line)

        def close(self):
            with sessions_lock:
                sessions.discard(self)
            return super().close()

        # pyftpdlib checks a CWD by changing the process's folder there and back; the sessions' threads
        # share that folder, so two at once could leave it in one that a test then removes.
        def ftp_CWD(self, path):
            with cwd_lock:
                return super().ftp_CWD(path)

        def ftp_RETR(self, file):
            if "refuse-retr" in faults:
                self.respond("550 Refused by the test server.")
                return
            return super().ftp_RETR(file)

        # Like pure-ftpd with a bare name: a leading blank becomes "_", and the reply does not say so.
        def ftp_STOR(self, file, mode="w"):
            self.live_write = os.path.isfile(file) and not file.endswith(".quillet-upload")
            if os.path.basename(file) in names_in(args.drop_names):
                self.close()
                return
            if "own-names" in faults:
                folder, name = os.path.split(file)
                if name.startswith(" "):
                    file = os.path.join(folder, "_" + name[1:])
            return super().ftp_STOR(file, mode)

        def ftp_SIZE(self, path):
            if "no-size" in faults:
                self.respond("502 Command not implemented.")
                return
            if "size-550" in faults:
                self.respond("550 SIZE not allowed.")
                return
            if "ascii-size" in faults and self._current_type == "a" and os.path.isfile(path):
                with open(path, "rb") as stream:
                    data = stream.read()
                self.respond("213 %d" % (len(data) + data.count(b"\n") - data.count(b"\r\n")))
                return
            return super().ftp_SIZE(path)

        def ftp_RNFR(self, path):
            if "no-rename" in faults:
                self.respond("502 Command not implemented.")
                return
            if "rnfr-550" in faults:
                self.respond("550 Renaming is not allowed.")
                return
            if "rnfr-504-once" in faults:
                with sessions_lock:
                    unknown_renames[0] += 1
                    first = unknown_renames[0] == 1
                if first:
                    self.respond("504 Command not implemented for that parameter.")
                    return
            # Refusals a test chose: each rename the server gets takes the first one left.
            if args.rename_replies:
                with sessions_lock:
                    replies = names_in_order(args.rename_replies)
                    if replies:
                        with open(args.rename_replies, "w", encoding="utf-8") as stream:
                            stream.write("".join(line + "\n" for line in replies[1:]))
                if replies:
                    self.respond(replies[0])
                    return
            # Like a Windows host while another process holds the file open.
            if "busy-renames" in faults:
                with sessions_lock:
                    busy_renames[0] += 1
                    busy = busy_renames[0] <= 2
                if busy:
                    self.respond("550 The process cannot access the file because it is being used by "
                                 "another process.")
                    return
            return super().ftp_RNFR(path)

        def listing_refused(self):
            if "refuse-listings-after-lost-reply" not in faults or not reply_lost[0]:
                return False
            self.respond("550 Listing refused by the test server.")
            return True

        # FEAT still offers MLST, as a server does whose MLSD is refused by a rule of its own.
        def ftp_MLSD(self, path):
            if self.listing_refused():
                return
            if "mlsd-550" in faults:
                self.respond("550 MLSD not allowed.")
                return
            if self.busy(path):
                return
            try:
                return super().ftp_MLSD(path)
            finally:
                self.write_live_names(path)

        def ftp_LIST(self, path):
            if self.listing_refused():
                return
            if self.busy(path):
                return
            try:
                return super().ftp_LIST(path)
            finally:
                self.write_live_names(path)

        def ftp_STAT(self, path):
            if path and self.listing_refused():
                return
            try:
                return super().ftp_STAT(path)
            finally:
                if path:
                    self.write_live_names(path)

        # Someone else writes the live name of each copy aside right after the folder was listed.
        def write_live_names(self, path):
            if "write-live-after-listing" not in faults or not os.path.isdir(path):
                return
            aside = ".old.quillet-upload"
            for name in os.listdir(path):
                live = os.path.join(path, name[:-len(aside)])
                if name.endswith(aside) and len(name) > len(aside) and not os.path.lexists(live):
                    with open(live, "wb") as stream:
                        stream.write(b"written meanwhile")

        # A folder named "busy" is entered, but its listing is refused for now.
        def busy(self, path):
            if "busy-listing" not in faults or os.path.basename(os.path.normpath(path)) != "busy":
                return False
            self.respond("450 busy: Temporarily unavailable.")
            return True

        def run_as_current_user(self, function, *call_args, **kwargs):
            result = super().run_as_current_user(function, *call_args, **kwargs)
            if "full-disk" in faults and function == self.fs.open and "w" in call_args[1]:
                return FullFile(result)
            return result

        # The connection drops when a folder is to be made, removed or renamed, as a server that dies then.
        def pre_process_command(self, line, cmd, arg):
            if "drop-folder-commands" in faults and cmd in ("MKD", "RMD", "RNFR", "DELE"):
                self.close()
                return
            # The log-in is taken, then the connection drops at the next command.
            if "drop-after-login" in faults and self.authenticated:
                self.close()
                return
            # Closed after a refusal, as the client learns only when its next command goes unanswered.
            if getattr(self, "drop_at_next_command", False):
                self.close()
                return
            if "slow-commands" in faults:
                time.sleep(args.delay)
            if take_unanswered(cmd, arg):
                self.withhold_reply = True
            return super().pre_process_command(line, cmd, arg)

        # Done, but the final reply never leaves: the connection closes in its place, as one that broke
        # just then. Preliminary replies ("150" before a transfer) still go.
        def respond(self, resp, logfun=None):
            if getattr(self, "withhold_reply", False) and not resp.startswith("1"):
                self.withhold_reply = False
                # Once the transfer that answers here has closed its data channel.
                self.ioloop.call_later(0, self.close, _errback=self.handle_error)
                return
            if logfun is None:
                return super().respond(resp)
            return super().respond(resp, logfun)

        # Like servers that will not rename onto an existing name.
        def ftp_RNTO(self, path):
            source = self._rnfr
            # Like a host's filter on the names files may take.
            if "rename-filter" in faults and source and path.endswith(".mp4"):
                self._rnfr = None
                self.respond("553 Rename refused: file type not allowed.")
                return
            if "no-rename-over" in faults and source:
                if os.path.lexists(path) or ("no-rename-again" in faults and source in refused_renames):
                    refused_renames.add(source)
                    self._rnfr = None
                    self.respond("553 Rename refused: the name is taken.")
                    if "close-after-refusal" in faults:
                        self.drop_at_next_command = True
                    return
            if source and os.path.basename(path) in names_in(args.refused_rename_names):
                self._rnfr = None
                self.respond("553 Rename refused.")
                return
            result = super().ftp_RNTO(path)
            aside = ".old.quillet-upload"
            if source and path.endswith(aside) and \
                    os.path.basename(path)[:-len(aside)] in names_in(args.exit_names):
                os._exit(0)
            return result

        def ftp_PWD(self, line):
            if "slow-reply" in faults:
                time.sleep(args.delay)
            return super().ftp_PWD(line)

    Handler.authorizer = authorizer
    if args.entries:
        Handler.abstracted_fs = ChosenListings
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = False
    Handler.use_gmt_times = True
    if "no-mlsd" in faults:
        Handler.proto_cmds = {name: value for name, value in base.proto_cmds.items()
                              if name not in ("MLSD", "MLST")}
    if "dos-list" in faults:
        Handler.abstracted_fs = DosListingFS
    if "garbled-list" in faults:
        Handler.abstracted_fs = GarbledListingFS
    if "bent-listings" in faults:
        Handler.abstracted_fs = bent(Handler.abstracted_fs)
    if args.rate:
        class SlowDTP(ThrottledDTPHandler):
            read_limit = args.rate
        Handler.dtp_handler = SlowDTP
    if "drop-data" in faults:
        Handler.dtp_handler = DroppingDTP
        Handler.use_sendfile = False
    if args.cut_names or args.fail_names:
        Handler.dtp_handler = CuttingDTP
    if "slow-live-writes" in faults:
        Handler.dtp_handler = SlowLiveDTP
    if args.cert:
        from OpenSSL import SSL
        Handler.certfile = args.cert
        Handler.keyfile = args.cert
        # A session id context lets clients resume the control connection's TLS session on data
        # connections, as vsftpd demands and curl does; without it OpenSSL drops such handshakes.
        context = SSL.Context(SSL.TLS_SERVER_METHOD)
        context.set_options(SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3)
        context.use_certificate_chain_file(args.cert)
        context.use_privatekey_file(args.cert)
        context.set_session_id(b"quillet-test")
        Handler.ssl_context = context
        Handler.dtp_handler = EarlyHandshakeDTP
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    server = ThreadedFTPServer(("127.0.0.1", 0), Handler)
    if args.max_cons and "too-many" not in faults:
        server.max_cons = args.max_cons
    print("PORT %d" % server.address[1], flush=True)

    # Stop when the parent goes away: stdin closes with it.
    def watch_parent():
        sys.stdin.read()
        server.close_all()
    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
