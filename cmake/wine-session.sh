#!/bin/sh
# wine-session.sh start|start-if-built|stop WINE PREFIX [null-display]
#
# Brackets a run of Windows test executables under wine. WINE is the wine
# binary (its wineserver sits beside it), PREFIX the wine prefix of the
# build folder, created on first use.
#
# "null-display" makes a new prefix with wine's null display driver, for
# programs that read keys in a terminal: with the default driver and no
# display, the first key a console program reads waits up to ten seconds
# for a desktop process that never starts. The Windows test executables
# keep the default driver: there a message box (an unrecoverable error's)
# fails at once for want of a display, where on the null driver's
# invisible desktop it would wait for a click forever.
#
# "start-if-built" is "start" for the Linux tests that run Windows
# programs: with no wine, or no Windows build folder around PREFIX, it
# starts nothing and succeeds, and those tests skip.
#
# "start" leaves one wineserver running for the whole run: without it every
# executable starts the server and wine's services anew, over a second
# each. The server and the services are started here, with no standard
# handles of the caller: a service that a test started would inherit that
# test's output pipe, and CTest would wait for the pipe to close as long as
# the server lives. "stop" ends the server and everything in the prefix.
set -u
action="$1"
wine="$2"
export WINEPREFIX="$3"
display="${4:-}"
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wineserver="$(dirname "$wine")/wineserver"
log="$WINEPREFIX.log"

run_quietly() {
  if ! "$@" </dev/null >>"$log" 2>&1; then
    echo "wine-session: '$*' failed:" >&2
    cat "$log" >&2
    exit 1
  fi
}

start_server() {
  # A server left from an earlier run (or from test discovery) is ended,
  # and waited for: until it is gone, a new one refuses to start (exit
  # status 2, one is running). The tries are only a guard against a server
  # that never goes; a busy machine may take seconds to end one.
  "$wineserver" -k </dev/null >/dev/null 2>&1
  "$wineserver" -w </dev/null >/dev/null 2>&1
  tries=0
  while :; do
    "$wineserver" -p </dev/null >/dev/null 2>&1
    status=$?
    [ "$status" -eq 0 ] && return 0
    tries=$((tries + 1))
    if [ "$status" -ne 2 ] || [ "$tries" -ge 600 ]; then
      echo "wine-session: wineserver -p failed ($status)" >&2
      exit 1
    fi
    sleep 0.1
  done
}

case "$action" in
  start-if-built)
    if [ ! -x "$wine" ] || [ ! -d "$(dirname "$WINEPREFIX")" ]; then
      echo "wine-session: no wine or no Windows build: nothing to start"
      exit 0
    fi
    exec sh "$0" start "$wine" "$WINEPREFIX" "$display"
    ;;
  start)
    mkdir -p "$WINEPREFIX"
    : >"$log"
    start_server
    if [ ! -f "$WINEPREFIX/.jq-ready" ]; then
      [ -f "$WINEPREFIX/system.reg" ] || run_quietly "$wine" wineboot -i
      # No debugger for a test that crashes: it ends and is reported as
      # failed instead of waiting in winedbg.
      run_quietly "$wine" reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" \
        /v Debugger /t REG_SZ /d "" /f
      if [ "$display" = null-display ]; then
        run_quietly "$wine" reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /t REG_SZ /d null /f
        # The desktop that wineboot started still has the default driver:
        # everything in the prefix ends here and starts again with the null one.
        "$wineserver" -k </dev/null >/dev/null 2>&1
        "$wineserver" -w </dev/null >/dev/null 2>&1
        start_server
      fi
      touch "$WINEPREFIX/.jq-ready"
    fi
    run_quietly "$wine" wineboot
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1
    exit 0
    ;;
  *)
    echo "usage: wine-session.sh start|start-if-built|stop WINE PREFIX [null-display]" >&2
    exit 2
    ;;
esac
