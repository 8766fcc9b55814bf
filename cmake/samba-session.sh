#!/bin/sh
# samba-session.sh start|stop DIR
#
# A private Samba file server for the tests that put the table on a real
# file server: SMB clients play the other workstations while jqjob works
# on the server's own folder. CTest opens one before the SMB tests and
# closes it after them (fixture "samba", tests/CMakeLists.txt).
#
# Interface (kept stable; other tests build on it):
#   start  writes DIR/smb.conf and starts smbd with it, then returns once
#          the server accepts connections. It prints nothing on success.
#          With no smbd installed (Debian package samba), it starts nothing,
#          writes the reason to DIR/unavailable and succeeds: the SMB tests
#          then skip and say why.
#   stop   ends that smbd by its process id (DIR/smbd.pid) and waits until
#          it and every process it started are gone.
#   DIR/port       the TCP port, on 127.0.0.1 only
#   DIR/share      the folder shared as \\127.0.0.1\jq (guest access,
#                  read-write, every file operation done as the owner of
#                  DIR); tests make a folder of their own inside it
#   DIR/smbd.pid   the process id of the server (its process group too)
#   DIR/log/       the server's log
#
# The server is private to DIR: its configuration, state, lock, cache,
# pid and log folders are all inside it, it listens on a free high port of
# the loopback address only, with no NetBIOS, so nothing of the machine's
# own Samba (/etc/samba/smb.conf, /var/lib/samba, /run/samba, port 445)
# is read or touched, and several build folders can each run one at once.
#
# The share has "posix locking = yes": an SMB client's byte-range lock is
# then also taken as a POSIX lock on the file (an open-file-description
# lock on Linux), so jqjob working on the folder directly and the SMB
# clients see each other's locks. Share modes stay inside Samba.
set -u
action="$1"
# The configuration names every folder by its full path (smbd does not run
# in the caller's folder).
mkdir -p "$2" && dir="$(cd "$2" && pwd -P)" || exit 1
smbd="${JQ_SMBD:-/usr/sbin/smbd}"
python=/usr/bin/python3

# A port no one listens on now. Another program may still take it before
# smbd binds it: start then tries again with another.
free_port() {
  "$python" -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# True once something accepts connections on 127.0.0.1:$1.
accepting() {
  "$python" -c 'import socket, sys
try:
    socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()
except OSError:
    sys.exit(1)' "$1"
}

# The server, or a process of its group, has not ended (a server this
# shell started stays a zombie until it is reaped, and a zombie is no
# server).
alive() { ps -o stat= -p "$1" 2>/dev/null | grep -qv '^Z'; }
group_alive() { ps -e -o pgid= -o stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { n++ } END { exit n == 0 }'; }

# end_group SIGNAL PID TENTHS: sends SIGNAL to the process group of the
# server PID, if any of it is left, and waits up to TENTHS tenths of a
# second for all of it to end.
end_group() {
  group_alive "$2" || return 0
  kill "-$1" "-$2" 2>/dev/null
  waited=0
  while group_alive "$2" && [ "$waited" -lt "$3" ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

write_config() {
  user="$(id -un)"
  cat >"$dir/smb.conf" <<EOF
# Written by cmake/samba-session.sh for one test run; see there.
[global]
  server role = standalone server
  smb ports = $1
  interfaces = 127.0.0.1
  bind interfaces only = yes
  disable netbios = yes
  server min protocol = SMB2_02
  map to guest = Bad User
  guest account = $user
  passdb backend = tdbsam:$dir/private/passdb.tdb
  private dir = $dir/private
  lock directory = $dir/lock
  state directory = $dir/state
  cache directory = $dir/cache
  pid directory = $dir/pid
  ncalrpc dir = $dir/ncalrpc
  binddns dir = $dir/binddns
  winbindd socket directory = $dir/winbindd
  usershare path = $dir/usershares
  usershare max shares = 0
  config backend = file
  registry shares = no
  log file = $dir/log/smbd.log
  max log size = 0
  log level = 1
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  rpc start on demand helpers = no
  kernel oplocks = no
  kernel share modes = no

[jq]
  path = $dir/share
  read only = no
  guest ok = yes
  guest only = yes
  force user = $user
  posix locking = yes
EOF
}

start() {
  rm -f "$dir/unavailable" "$dir/port"
  if [ ! -x "$smbd" ]; then
    echo "no smbd at $smbd (Debian package samba)" >"$dir/unavailable"
    echo "samba-session: no smbd: the SMB tests will skip"
    exit 0
  fi
  if [ -f "$dir/smbd.pid" ] && alive "$(cat "$dir/smbd.pid")"; then
    stop
  fi
  for sub in private lock state cache pid ncalrpc binddns winbindd usershares log share; do
    mkdir -p "$dir/$sub"
  done
  chmod 700 "$dir/private"
  : >"$dir/log/smbd.log"
  tries=0
  while [ "$tries" -lt 5 ]; do
    tries=$((tries + 1))
    port="$(free_port)"
    write_config "$port"
    # In a session of its own (so its process group is its process id)
    # and with no standard handles of the caller: CTest waits for the
    # output pipe of a test to close, which a server holding it would
    # keep open for the whole run.
    setsid "$smbd" --foreground --no-process-group --configfile="$dir/smb.conf" \
      </dev/null >>"$dir/log/smbd.log" 2>&1 &
    pid=$!
    echo "$pid" >"$dir/smbd.pid"
    waited=0
    while alive "$pid"; do
      if accepting "$port"; then
        echo "$port" >"$dir/port"
        return 0
      fi
      waited=$((waited + 1))
      # A loaded machine can take a while; give up after a minute.
      [ "$waited" -ge 600 ] && break
      sleep 0.1
    done
    # It ended without listening (the port was taken in the meantime) or
    # never came up: end what is left of it and try another port.
    stop
  done
  echo "samba-session: smbd did not start; its log:" >&2
  cat "$dir/log/smbd.log" >&2
  exit 1
}

stop() {
  [ -f "$dir/smbd.pid" ] || return 0
  pid="$(cat "$dir/smbd.pid")"
  rm -f "$dir/smbd.pid" "$dir/port"
  case "$pid" in '' | *[!0-9]*) return 0 ;; esac
  # The server and the processes it forked (one per client, and its
  # helpers) share its process group.
  end_group TERM "$pid" 300
  end_group KILL "$pid" 100
  # Reap it if this shell started it.
  wait "$pid" 2>/dev/null
  if group_alive "$pid"; then
    echo "samba-session: smbd ($pid) is still running" >&2
    return 1
  fi
  return 0
}

case "$action" in
  start) start ;;
  stop) stop || exit 1 ;;
  *)
    echo "usage: samba-session.sh start|stop DIR" >&2
    exit 2
    ;;
esac
