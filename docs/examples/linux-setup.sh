# Once, as root, on each Linux machine that mounts the share and runs the job:
# the SMB client (mount.cifs, which reads the credentials= file),
apt install cifs-utils
# the user the job runs as, who owns the share's files here (uid=, gid=),
useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin jq
# the mount point, the cron line's log folder, and the credentials file
# (root's alone: it holds the share's password).
mkdir -p /srv/jq
mkdir -p /var/log/jqjob
chown jq:jq /var/log/jqjob
mkdir -p /etc/jqjob
install -m 0600 /dev/null /etc/jqjob/smb-credentials
