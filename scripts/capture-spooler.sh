#!/usr/bin/env bash
# A private CUPS spooler for tests: a cupsd of its own in a folder, with one
# raw queue "Capture" whose backend keeps every job's document as it was sent,
# and CUPS's ipp backend for queues on a driverless printer.
#
#   capture-spooler.sh start DIR [LINE...]
#                                  starts it, with the LINEs added to its
#                                  cupsd.conf ("MaxJobs 5"); prints the socket path
#   capture-spooler.sh wait DIR    waits until every job has left the queue
#   capture-spooler.sh stop DIR    stops it
#
# Clients reach it with CUPS_SERVER=DIR/cups.sock. Job n's document is kept
# as DIR/jobs/job-n.pdf, its title as DIR/jobs/job-n.title, and the copies
# and options the backend was given as the two lines of DIR/jobs/job-n.options.
# While DIR/delay holds a number, the backend takes that many seconds a job
# (a slow printer).
set -euo pipefail

cmd=${1:?usage: capture-spooler.sh start|wait|stop DIR}
dir=${2:?usage: capture-spooler.sh start|wait|stop DIR}

start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # cupsd runs the backend as lp, which must be able to reach the folder.
  p=$dir
  while [ "$p" != / ]; do
    [ -n "$(find "$p" -maxdepth 0 -perm -o=x)" ] || chmod o+x "$p"
    p=$(dirname "$p")
  done
  mkdir -p "$dir"/{spool,cache,state,log,jobs,serverbin/backend,ppd}
  for sub in filter daemon cgi-bin notifier monitor driver; do
    [ -e /usr/lib/cups/$sub ] && ln -sfn /usr/lib/cups/$sub "$dir/serverbin/$sub"
  done
  # Driverless queues (ipp-printer.sh) reach their printer through CUPS's own.
  ln -sfn /usr/lib/cups/backend/ipp "$dir/serverbin/backend/ipp"
  cat > "$dir/serverbin/backend/capture" <<BACKEND
#!/bin/sh
# Without arguments a backend names the devices it offers.
if [ \$# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture"'
  exit 0
fi
out="$dir/jobs"
[ -f "$dir/delay" ] && sleep "\$(cat "$dir/delay")"
if [ \$# -ge 6 ]; then
  cat "\$6" > "\$out/job-\$1.part"
else
  cat > "\$out/job-\$1.part"
fi
printf '%s' "\$3" > "\$out/job-\$1.title"
printf '%s\\n%s\\n' "\$4" "\$5" > "\$out/job-\$1.options"
mv "\$out/job-\$1.part" "\$out/job-\$1.pdf"
exit 0
BACKEND
  chmod 755 "$dir/serverbin/backend/capture"
  chmod 755 "$dir" "$dir/serverbin" "$dir/serverbin/backend"
  chmod 777 "$dir/jobs"
  chown -R lp:lp "$dir"/{spool,cache,state,log} 2>/dev/null || true
  chmod 777 "$dir"/{spool,cache,state,log}

  shift 2
  cat > "$dir/cupsd.conf" <<CONF
$(printf '%s\n' "$@")
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing Off
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  cat > "$dir/cups-files.conf" <<CONF
User lp
Group lp
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
ServerBin $dir/serverbin
DataDir /usr/share/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
CONF
  cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid.bg"
  for _ in $(seq 100); do
    [ -S "$dir/cups.sock" ] && break
    sleep 0.1
  done
  [ -S "$dir/cups.sock" ] || { echo "cupsd did not start" >&2; cat "$dir/log/"* >&2 || true; exit 1; }
  lpadmin -h "$dir/cups.sock" -p Capture -E -v capture:/ -m raw 2>/dev/null \
    || lpadmin -h "$dir/cups.sock" -p Capture -E -v capture:/ -m raw
  lpadmin -h "$dir/cups.sock" -d Capture
  echo "$dir/cups.sock"
}

wait_jobs() {
  for _ in $(seq 300); do
    if [ -z "$(CUPS_SERVER="$dir/cups.sock" lpstat -o 2>/dev/null)" ]; then
      return 0
    fi
    sleep 0.1
  done
  echo "jobs still queued" >&2
  return 1
}

stop() {
  if [ -f "$dir/cupsd.pid.bg" ]; then
    kill "$(cat "$dir/cupsd.pid.bg")" 2>/dev/null || true
    rm -f "$dir/cupsd.pid.bg"
  fi
}

case "$cmd" in
  start) start "$@" ;;
  wait) wait_jobs ;;
  stop) stop ;;
  *) echo "usage: capture-spooler.sh start|wait|stop DIR" >&2; exit 2 ;;
esac
