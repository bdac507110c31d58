#!/usr/bin/env bash
# A driverless (IPP Everywhere) printer for tests: ippeveprinter on
# localhost, taking PDF and PWG raster on A4, reporting the margins given,
# and keeping every document it receives.
#
#   ipp-printer.sh start DIR LEFT TOP RIGHT BOTTOM [FORMATS]
#                        starts it, margins in hundredths of a millimetre
#                        (media-*-margin-supported), taking the document
#                        formats FORMATS (by default
#                        application/pdf,image/pwg-raster); prints its URI
#   ipp-printer.sh stop DIR
#
# Documents land in DIR/spool as ippeveprinter names them
# (<job id>-<job name>.pdf). ippeveprinter will not start without a DNS-SD
# daemon even when it advertises nothing, so the printer gets a message bus
# and an Avahi daemon of its own, on the loopback interface only, Avahi in a
# mount namespace of its own (it keeps one process id file for the machine).
set -euo pipefail

cmd=${1:?usage: ipp-printer.sh start|stop DIR ...}
dir=${2:?usage: ipp-printer.sh start|stop DIR ...}

free_port() {
  local port
  for port in $(seq $((20000 + $$ % 5000)) 29999); do
    ss -Hltn "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
  return 1
}

start() {
  local left=${3:?margins} top=${4:?margins} right=${5:?margins} bottom=${6:?margins}
  local formats=${7:-application/pdf,image/pwg-raster}
  mkdir -p "$dir"/{spool,avahi-run}
  dir=$(cd "$dir" && pwd)
  cat > "$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  cat > "$dir/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
[publish]
disable-publishing=yes
[wide-area]
enable-wide-area=no
CONF
  local size="MEMBER collection media-size { MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700 }"
  local margins="MEMBER integer media-left-margin $left MEMBER integer media-right-margin $right"
  margins+=" MEMBER integer media-top-margin $top MEMBER integer media-bottom-margin $bottom"
  cat > "$dir/printer.conf" <<CONF
ATTR text printer-make-and-model "Test Driverless"
ATTR mimeMediaType document-format-supported $formats
ATTR mimeMediaType document-format-default ${formats%%,*}
ATTR keyword media-supported iso_a4_210x297mm
ATTR keyword media-default iso_a4_210x297mm
ATTR keyword media-ready iso_a4_210x297mm
ATTR collection media-size-supported { MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700 }
ATTR integer media-left-margin-supported $left
ATTR integer media-right-margin-supported $right
ATTR integer media-top-margin-supported $top
ATTR integer media-bottom-margin-supported $bottom
ATTR collection media-col-default { $size $margins }
ATTR collection media-col-database { $size $margins }
ATTR keyword sides-supported one-sided
ATTR keyword sides-default one-sided
ATTR keyword print-color-mode-supported monochrome
ATTR keyword print-color-mode-default monochrome
ATTR resolution printer-resolution-supported 600dpi
ATTR resolution printer-resolution-default 600dpi
ATTR keyword pwg-raster-document-type-supported black_8
ATTR resolution pwg-raster-document-resolution-supported 600dpi
CONF

  dbus-daemon --config-file="$dir/bus.conf" --fork --print-pid > "$dir/dbus.pid"
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/bus
  unshare -m sh -c "mount --bind '$dir/avahi-run' /run/avahi-daemon &&
    exec avahi-daemon -f '$dir/avahi.conf' --no-drop-root --no-chroot --no-rlimits" \
    > "$dir/avahi.log" 2>&1 &
  echo $! > "$dir/avahi.pid"
  for _ in $(seq 100); do
    grep -q "Server startup complete" "$dir/avahi.log" && break
    sleep 0.1
  done

  local port uri
  port=$(free_port)
  uri=ipp://localhost:$port/ipp/print
  ippeveprinter -a "$dir/printer.conf" -n localhost -p "$port" -r off -d "$dir/spool" -k \
    Driverless > "$dir/printer.log" 2>&1 &
  echo $! > "$dir/printer.pid"
  for _ in $(seq 100); do
    # It listens once it is ready.
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && { echo "$uri"; return 0; }
    sleep 0.1
  done
  echo "ippeveprinter did not start" >&2
  cat "$dir/avahi.log" "$dir/printer.log" >&2 || true
  return 1
}

stop() {
  local name pid
  for name in printer avahi dbus; do
    if [ -f "$dir/$name.pid" ]; then
      pid=$(cat "$dir/$name.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      rm -f "$dir/$name.pid"
    fi
  done
}

case "$cmd" in
  start) start "$@" ;;
  stop) stop ;;
  *) echo "usage: ipp-printer.sh start|stop DIR ..." >&2; exit 2 ;;
esac
