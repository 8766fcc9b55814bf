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
  # run it (no terminal, cron's \% made %) under each shell a crontab may
  # name (SHELL=; dash is cron's /bin/sh), in a scratch folder for /srv/jq
  # and the log: once on the demo table, once with the table gone. Each
  # run's log ends with the date and the exit code of that run.
  line=$(grep -v '^#' "$examples/jqjob.cron" | grep -v '^$')
  [ "$(printf '%s\n' "$line" | wc -l)" -eq 1 ] || fail "more than one line: $line"
  printf '%s\n' "$line" | awk '{
    for (i = 1; i <= 5; i++) if ($i !~ /^[0-9*\/,-]+$/) { print "time field " i ": " $i; exit 1 }
    if ($6 !~ /^[a-z_][a-z0-9_-]*$/ || $6 == "cd") { print "no user in field 6: " $6; exit 1 } }' ||
    fail "cron format"
  command=$(printf '%s\n' "$line" | awk '{ $1 = $2 = $3 = $4 = $5 = $6 = ""; sub(/^ +/, ""); print }')
  printf '%s\n' "$command" | sed 's/\\%//g' | grep -q '%' && fail "a % not escaped: $command"
  stamp='[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
  for shell in /bin/sh /bin/bash; do
    [ -x "$shell" ] || skip "no $shell"
    run="$scratch/$(basename "$shell")"
    mkdir -p "$run/srv" "$run/log"
    /usr/bin/python3 "$source/scripts/dbf_demo.py" make "$run/srv"
    tried=$(printf '%s\n' "$command" | sed -e 's/\\%/%/g' -e "s|/srv/jq|$run/srv|g" -e "s|/usr/bin/jqjob|$jqjob|g" \
      -e "s|/var/log/jqjob|$run/log|g")
    setsid -w "$shell" -c "$tried" </dev/null
    log="$run/log/jqjob.log"
    tail -1 "$log" | grep -qx "$stamp exit 0" || fail "$shell: the good run's last log line: $(tail -1 "$log")"
    /usr/bin/python3 "$source/scripts/dbf_demo.py" kopie "$run/srv/jq.dbf" | grep -v '\[  [25]\]' &&
      fail "$shell: KOPIE of 1 or less left"
    rm "$run/srv/jq.dbf"
    setsid -w "$shell" -c "$tried" </dev/null
    real=$(cd "$run/srv" && pwd -P)
    tail -2 "$log" | head -1 |
      grep -qxF "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2); report written to $real/error.log" ||
      fail "$shell: the failed run's line: $(tail -2 "$log")"
    tail -1 "$log" | grep -qx "$stamp exit 1" || fail "$shell: the failed run's exit code: $(tail -1 "$log")"
  done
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
  # The guide's set-up (linux-setup.sh) run as it stands, in a scratch root
  # for the machine: its paths moved there, useradd writing the scratch
  # root's /etc/passwd and /etc/group, chown naming that passwd's ids.
  # Its apt line must name the package that has the mount helper for the
  # fstab line's type. Then findmnt checks the line as an fstab, and the
  # options the guide insists on are there, and none it forbids.
  command -v useradd >/dev/null || skip "no useradd (package passwd)"
  root="$scratch/root"
  mkdir -p "$root/etc"
  printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"
  printf 'root:x:0:\n' >"$root/etc/group"
  printf 'root:*:19000:0:99999:7:::\n' >"$root/etc/shadow"
  printf 'root:*::\n' >"$root/etc/gshadow"
  package=$(awk '$1 == "apt" && $2 == "install" { print $3 }' "$examples/linux-setup.sh")
  type=$(awk '{ print $3 }' "$examples/fstab")
  helper=$(command -v "mount.$type" || true)
  [ -n "$helper" ] || skip "no mount.$type (package $package)"
  owner=$(dpkg -S "*/sbin/mount.$type" | cut -d: -f1 | sort -u)
  [ "$owner" = "$package" ] || fail "the set-up installs $package, mount.$type is in $owner"
  sed -e "s|/srv/jq|$root/srv/jq|g" -e "s|/var/log/jqjob|$root/var/log/jqjob|g" -e "s|/etc/jqjob|$root/etc/jqjob|g" \
    "$examples/linux-setup.sh" >"$scratch/setup.sh"
  cat >"$scratch/machine.sh" <<'SH'
apt() { :; }
useradd() { command useradd --prefix "$root" "$@"; }
id_in_root() { awk -F: -v name="$2" '$1 == name { print $3 }' "$root/etc/$1"; }
chown() { command chown "$(id_in_root passwd "${1%%:*}"):$(id_in_root group "${1#*:}")" "$2"; }
SH
  out=$(root="$root" sh -eu -c '. "$1"; . "$2"' sh "$scratch/machine.sh" "$scratch/setup.sh" 2>&1) ||
    fail "the set-up: $out"
  uid=$(. "$scratch/machine.sh"; id_in_root passwd jq) gid=$(. "$scratch/machine.sh"; id_in_root group jq)
  [ -n "$uid" ] && [ -n "$gid" ] || fail "no user and group jq: $(cat "$root/etc/passwd" "$root/etc/group")"
  [ "$uid" -lt 1000 ] || fail "jq is no system user (uid $uid)"
  awk -F: '$1 == "jq" { exit ($7 == "/usr/sbin/nologin" ? 0 : 1) }' "$root/etc/passwd" || fail "jq can log in"
  [ -d "$root/srv/jq" ] || fail "no mount point"
  [ "$(stat -c %u:%g "$root/var/log/jqjob")" = "$uid:$gid" ] || fail "the log folder is not jq's"
  [ "$(stat -c %a:%u "$root/etc/jqjob/smb-credentials")" = "600:0" ] ||
    fail "the credentials file: $(stat -c %a:%u "$root/etc/jqjob/smb-credentials"), not root's 600"
  grep -q "credentials=/etc/jqjob/smb-credentials" "$examples/fstab" || fail "the fstab line reads another credentials file"
  sed "s|/srv/jq|$root/srv/jq|" "$examples/fstab" >"$scratch/fstab"
  out=$(findmnt --verify --tab-file "$scratch/fstab" 2>&1) || fail "findmnt: $out"
  options=$(awk '{ print $4 }' "$examples/fstab")
  for option in _netdev credentials= uid=jq gid=jq file_mode= dir_mode= vers=3; do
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
