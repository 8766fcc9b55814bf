"""Another workstation on the shared table, reaching it over SMB.

A small SMB2/3 client (Debian's python3-impacket; run it with
/usr/bin/python3, which sees Debian's Python packages) that the tests
drive line by line while jqjob works on the file server's own folder.
It stands for a Windows workstation: its opens carry share modes, its
locks are SMB byte-range locks that the server also takes as POSIX locks
("posix locking = yes", cmake/samba-session.sh).

Started as

    /usr/bin/python3 smb_client.py PORT [SHARE]

it logs on as a guest to \\\\127.0.0.1\\SHARE (default "jq") on PORT and
prints "ready", or "error TEXT" and ends with status 1.

Then one command a line on standard input, one line of answer each:

    open PATH SHARE_ACCESS   open an existing file (PATH inside the share,
                             "/" between folders) for reading and writing;
                             SHARE_ACCESS is what others may do meanwhile,
                             a sum of 1 read, 2 write, 4 delete: 3 is the
                             usual shared open, 0 exclusive
    close                    close the file (its locks go with it)
    lock OFFSET LENGTH now|wait [exclusive|shared]
                             a byte-range lock, refused at once ("now") or
                             waited for ("wait": a line "pending" comes
                             first when the server queues the request)
    unlock OFFSET LENGTH
    read OFFSET LENGTH       answers "ok HEX" (shorter at the end of file)
    write OFFSET HEX
    size                     answers "ok BYTES"
    append HEX               appends the record HEX to the DBF table as
                             every program sharing it does (below); answers
                             "ok N", N the new record's number
    quit                     close and log off, then answer "bye"; the same
                             at end of input

Answers: "ok" (with the values above), "refused STATUS" with the name of
the server's NT status (STATUS_LOCK_NOT_GRANTED, STATUS_SHARING_VIOLATION,
...), or "error TEXT" for a command this client cannot carry out. Numbers
are decimal, bytes lower-case hexadecimal. Every answer is flushed at once.

The append, in the order of the table's lock protocol (lock scheme 1):
the header/append byte 1,000,000,000 locked, waiting; the record count
taken from the file size; the new record's lock (byte 1,000,000,000 + N)
taken without waiting (refused: the header byte is let go, "refused ...");
the record written where the records end, with the end-of-file byte after
it; the header's date and count rewritten; both bytes unlocked.
"""

import datetime
import signal
import struct
import sys

from impacket import nt_errors
from impacket import smb3structs as smb2
from impacket.smb3 import SessionError as Smb3Error
from impacket.smbconnection import SMBConnection, SessionError

SERVER = "127.0.0.1"
HEADER_LOCK = 1000000000  # scheme 1: the header/append byte; record n at + n
END_OF_FILE = b"\x1a"


class Refused(Exception):
    """The server answered with an NT status other than success."""

    def __init__(self, status):
        super().__init__(status)
        self.status = status


def error_code(error):
    # impacket's two session errors name the same thing differently.
    if isinstance(error, Smb3Error):
        return error.get_error_code()
    return error.getErrorCode()


def status_name(code):
    known = nt_errors.ERROR_MESSAGES.get(code)
    return known[0] if known else "0x%08x" % code


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Workstation:
    def __init__(self, port, share):
        self.connection = SMBConnection(SERVER, SERVER, sess_port=port)
        self.connection.login("", "")
        self.smb = self.connection.getSMBServer()
        self.tree = self.connection.connectTree(share)
        self.file = None

    def _file(self):
        if self.file is None:
            raise ValueError("no file open")
        return self.file

    def open(self, path, share_access):
        self.close()
        self.file = self.smb.create(
            self.tree, path.replace("/", "\\"),
            desiredAccess=smb2.FILE_READ_DATA | smb2.FILE_WRITE_DATA | smb2.FILE_READ_ATTRIBUTES,
            shareMode=share_access, creationOptions=smb2.FILE_NON_DIRECTORY_FILE,
            creationDisposition=smb2.FILE_OPEN, fileAttributes=smb2.FILE_ATTRIBUTE_NORMAL)

    def close(self):
        if self.file is not None:
            file, self.file = self.file, None
            self.smb.close(self.tree, file)

    def read(self, offset, length):
        if length == 0:
            return b""
        try:
            return self.smb.read(self.tree, self._file(), offset, length)
        except Smb3Error as e:
            if error_code(e) == nt_errors.STATUS_END_OF_FILE:
                return b""
            raise

    def write(self, offset, data):
        self.smb.write(self.tree, self._file(), data, offset, len(data))

    def size(self):
        info = self.smb.queryInfo(self.tree, self._file(), fileInfoClass=smb2.SMB2_FILE_STANDARD_INFO)
        return struct.unpack_from("<q", info, 8)[0]  # EndOfFile, after AllocationSize

    def lock(self, offset, length, wait, shared=False, on_pending=None):
        flags = smb2.SMB2_LOCKFLAG_SHARED_LOCK if shared else smb2.SMB2_LOCKFLAG_EXCLUSIVE_LOCK
        if not wait:
            flags |= smb2.SMB2_LOCKFLAG_FAIL_IMMEDIATELY
        self._lock_request(offset, length, flags, on_pending)

    def unlock(self, offset, length):
        self._lock_request(offset, length, smb2.SMB2_LOCKFLAG_UNLOCK, None)

    # impacket's own SMB3.lock cannot build its request under Python 3,
    # and hides the interim answer of a lock the server has queued; the
    # request is built and its answers read here instead.
    def _lock_request(self, offset, length, flags, on_pending):
        element = smb2.SMB2_LOCK_ELEMENT()
        element["Offset"] = offset
        element["Length"] = length
        element["Flags"] = flags
        request = smb2.SMB2Lock()
        request["FileID"] = self._file()
        request["LockCount"] = 1
        request["LockSequence"] = 0
        request["Locks"] = element.getData()
        packet = self.smb.SMB_PACKET()
        packet["Command"] = smb2.SMB2_LOCK
        packet["TreeID"] = self.tree
        packet["Data"] = request
        message = self.smb.sendSMB(packet)
        while True:
            answer = smb2.SMB2Packet(self.smb._NetBIOSSession.recv_packet(None).get_trailer())
            if answer["MessageID"] != message:
                continue
            status = answer["Status"]
            if status == nt_errors.STATUS_PENDING:
                if on_pending is not None:
                    on_pending()
                continue
            if status != nt_errors.STATUS_SUCCESS:
                raise Refused(status_name(status))
            return

    def append(self, record):
        header = self.read(0, 12)
        if len(header) < 12:
            raise ValueError("not a table: header too short")
        header_length, record_length = struct.unpack_from("<HH", header, 8)
        if len(record) != record_length:
            raise ValueError("the record has %d bytes, the table's records %d" % (len(record), record_length))
        self.lock(HEADER_LOCK, 1, wait=True)
        try:
            count = max(0, (self.size() - header_length) // record_length)
            number = count + 1
            self.lock(HEADER_LOCK + number, 1, wait=False)
            try:
                self.write(header_length + count * record_length, record + END_OF_FILE)
                today = datetime.date.today()
                self.write(1, bytes([(today.year - 1900) % 256, today.month, today.day]) + struct.pack("<I", number))
            finally:
                self.unlock(HEADER_LOCK + number, 1)
        finally:
            self.unlock(HEADER_LOCK, 1)
        return number


def run_command(station, words):
    command, args = words[0], words[1:]
    if command == "open":
        station.open(args[0], int(args[1]))
    elif command == "close":
        station.close()
    elif command == "lock":
        if args[2] not in ("now", "wait") or args[3:] not in ([], ["exclusive"], ["shared"]):
            raise ValueError("lock OFFSET LENGTH now|wait [exclusive|shared]")
        station.lock(int(args[0]), int(args[1]), wait=args[2] == "wait", shared=args[3:] == ["shared"],
                     on_pending=lambda: say("pending"))
    elif command == "unlock":
        station.unlock(int(args[0]), int(args[1]))
    elif command == "read":
        return "ok " + station.read(int(args[0]), int(args[1])).hex()
    elif command == "write":
        station.write(int(args[0]), bytes.fromhex(args[1]))
    elif command == "size":
        return "ok %d" % station.size()
    elif command == "append":
        return "ok %d" % station.append(bytes.fromhex(args[0]))
    else:
        raise ValueError("unknown command " + command)
    return "ok"


def main():
    # A test that has gone away ends this client quietly.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    if len(sys.argv) not in (2, 3):
        say("error usage: smb_client.py PORT [SHARE]")
        return 1
    try:
        station = Workstation(int(sys.argv[1]), sys.argv[2] if len(sys.argv) == 3 else "jq")
    except Exception as e:  # the reason goes to the test, whatever it is
        say("error %s" % e)
        return 1
    say("ready")
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        try:
            say(run_command(station, words))
        except Refused as e:
            say("refused " + e.status)
        except (SessionError, Smb3Error) as e:
            say("refused " + status_name(error_code(e)))
        except (ValueError, IndexError) as e:
            say("error %s" % e)
    station.close()
    station.connection.logoff()
    say("bye")
    return 0


if __name__ == "__main__":
    sys.exit(main())
