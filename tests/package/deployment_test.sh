#!/bin/sh
# The deployment guide's examples, tried: each one is a file of
# docs/examples that the guide quotes word for word, and each is put to
# the test its kind allows here.
#   deployment_test.sh CHECK SOURCE_DIR JQJOB
# CHECK: quoted | cron | systemd | fstab | samba | check
set -eu
check=$1 source=$2 jqjob=$3
examples="$source/docs/examples"
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case "$check" in
quoted)
  # Each example stands in the guide as a block indented by four blanks.
  for f in "$examples"/*; do
    /usr/bin/python3 - "$f" "$source/docs/deployment.md" <<'PY' || fail "$(basename "$f") is not quoted as it is in docs/deployment.md"
import sys
example = open(sys.argv[1]).read().splitlines()
guide = open(sys.argv[2]).read()
block = "\n".join(("    " + line) if line else "" for line in example)
sys.exit(0 if block in guide else 1)
PY
  done
  ;;

cron)
  # The line has the user field of /etc/cron.d; every % is escaped (cron
  # cuts the command at a bare one). Then its command runs as cron would
  # run it (sh, no terminal), in a scratch folder for /srv/jq and the log:
  # once on the demo table, once with the table gone.
  line=$(grep -v '^#' "$examples/jqjob.cron" | grep -v '^$')
  [ "$(printf '%s\n' "$line" | wc -l)" -eq 1 ] || fail "more than one line: $line"
  printf '%s\n' "$line" | awk '{
    for (i = 1; i <= 5; i++) if ($i !~ /^[0-9*\/,-]+$/) { print "time field " i ": " $i; exit 1 }
    if ($6 !~ /^[a-z_][a-z0-9_-]*$/ || $6 == "cd") { print "no user in field 6: " $6; exit 1 } }' ||
    fail "cron format"
  command=$(printf '%s\n' "$line" | awk '{ $1 = $2 = $3 = $4 = $5 = $6 = ""; sub(/^ +/, ""); print }')
  printf '%s\n' "$command" | sed 's/\\%//g' | grep -q '%' && fail "a % not escaped: $command"
  mkdir -p "$scratch/srv" "$scratch/log"
  /usr/bin/python3 "$source/scripts/dbf_demo.py" make "$scratch/srv"
  tried=$(printf '%s\n' "$command" | sed -e 's/\\%/%/g' -e "s|/srv/jq|$scratch/srv|g" -e "s|/usr/bin/jqjob|$jqjob|g" \
    -e "s|/var/log/jqjob|$scratch/log|g")
  setsid -w sh -c "$tried" </dev/null
  grep -q ' exit 0$' "$scratch/log/jqjob.log" || fail "no 'exit 0' in the log: $(cat "$scratch/log/jqjob.log")"
  /usr/bin/python3 "$source/scripts/dbf_demo.py" kopie "$scratch/srv/jq.dbf" | grep -v '\[  [25]\]' &&
    fail "KOPIE of 1 or less left"
  rm "$scratch/srv/jq.dbf"
  setsid -w sh -c "$tried" </dev/null
  tail -2 "$scratch/log/jqjob.log" >"$scratch/last"
  real=$(cd "$scratch/srv" && pwd -P)
  head -1 "$scratch/last" | grep -qxF "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2); report written to $real/error.log" ||
    fail "the failed run's line: $(cat "$scratch/last")"
  tail -1 "$scratch/last" | grep -q ' exit 1$' || fail "the failed run's exit code: $(cat "$scratch/last")"
  ;;

systemd)
  # systemd-analyze verify in a scratch root that has the units, the
  # system's own units they refer to and the program where ExecStart
  # names it; it must have nothing to say.
  command -v systemd-analyze >/dev/null || skip "no systemd-analyze (package systemd)"
  units=/usr/lib/systemd/system
  [ -d "$units" ] || units=/lib/systemd/system
  [ -f "$units/timers.target" ] || skip "no systemd units in $units"
  root="$scratch/root"
  mkdir -p "$root/etc/systemd/system" "$root/usr/lib/systemd" "$root/usr/bin"
  cp -r "$units" "$root/usr/lib/systemd/system"
  cp "$examples/jqjob.service" "$examples/jqjob.timer" "$root/etc/systemd/system/"
  cp "$jqjob" "$root/usr/bin/jqjob"
  out=$(systemd-analyze verify --man=no --root="$root" /etc/systemd/system/jqjob.service \
    /etc/systemd/system/jqjob.timer 2>&1) || fail "systemd-analyze: $out"
  [ -z "$out" ] || fail "systemd-analyze: $out"
  for key in User= Group= WorkingDirectory= RequiresMountsFor= StandardInput=null; do
    grep -q "^$key" "$examples/jqjob.service" || fail "jqjob.service has no $key"
  done
  ;;

fstab)
  # findmnt checks the line as an fstab, its mount point made in a scratch
  # folder; the options the guide insists on are there, and none it forbids.
  mkdir -p "$scratch/srv/jq"
  sed "s|/srv/jq|$scratch/srv/jq|" "$examples/fstab" >"$scratch/fstab"
  out=$(findmnt --verify --tab-file "$scratch/fstab" 2>&1) || fail "findmnt: $out"
  options=$(awk '{ print $4 }' "$examples/fstab")
  for option in _netdev credentials= uid= gid= file_mode= dir_mode= vers=3; do
    case ",$options" in *",$option"*) ;; *) fail "no $option in $options" ;; esac
  done
  for option in nobrl cache=loose; do
    case ",$options," in *",$option,"*) fail "$option in $options" ;; esac
  done
  ;;

samba)
  # testparm reads the share section without an unknown parameter.
  command -v testparm >/dev/null || skip "no testparm (package samba)"
  out=$(testparm -s --suppress-prompt "$examples/smb-share.conf" 2>&1 >/dev/null) || fail "testparm: $out"
  printf '%s\n' "$out" | grep -qi 'unknown\|ignoring\|invalid' && fail "testparm: $out"
  printf '%s\n' "$out" | grep -q 'Loaded services file OK' || fail "testparm: $out"
  ;;

check)
  # The guide's read-only look at the table, taken from the guide itself,
  # on the demo table before and after the job.
  /usr/bin/python3 -c 'import dbfread' 2>/dev/null || skip "no python3-dbfread for /usr/bin/python3"
  look=$(grep "^    /usr/bin/python3 -c 'import dbfread" "$source/docs/deployment.md" | sed 's/^    //')
  [ -n "$look" ] || fail "no dbfread command in the guide"
  /usr/bin/python3 "$source/scripts/dbf_demo.py" make "$scratch"
  before=$(cd "$scratch" && sh -c "$look")
  [ "$before" = "4 live records with KOPIE of 1 or less; 1 deleted" ] || fail "before the job: $before"
  (cd "$scratch" && setsid -w "$jqjob" </dev/null) || fail "the job's exit code $?"
  after=$(cd "$scratch" && sh -c "$look")
  [ "$after" = "0 live records with KOPIE of 1 or less; 0 deleted" ] || fail "after the job: $after"
  ;;

*) fail "no check $check" ;;
esac
echo "ok: $check"
