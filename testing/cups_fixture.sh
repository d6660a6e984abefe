#!/bin/sh
# Starts or stops a private cupsd for the printing tests: its own server root,
# spool, cache and logs under DIR, a local socket the tests reach through
#   CUPS_SERVER=DIR/cups.sock
# and one queue, "pelorin_pdf" (the default), on the cups-pdf backend. The
# machine's own CUPS configuration is not read or changed; cups-pdf writes into
# the job owner's ~/PDF (its packaged /etc/cups/cups-pdf.conf).
#
#   cups_fixture.sh start DIR
#   cups_fixture.sh stop DIR
set -eu
action=$1
dir=$2
pidfile="$dir/cupsd.pid"
export CUPS_SERVER="$dir/cups.sock"

stop() {
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$pidfile"
  fi
}

case "$action" in
  start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log"
    cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root
FileDevice No
Printcap $dir/state/printcap
CONF
    cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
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
    Order deny,allow
  </Limit>
</Policy>
CONF
    setsid cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" </dev/null >>"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$pidfile"
    # The scheduler can answer lpstat a moment before it takes lpadmin's
    # connection ("Bad file descriptor"): the queue is added in the same loop.
    for _ in $(seq 50); do
      if lpstat -r >/dev/null 2>&1 &&
        lpadmin -p pelorin_pdf -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>>"$dir/log/lpadmin.out"; then
        # pdftocairo keeps the text readable through the queue's PostScript step
        lpadmin -p pelorin_pdf -o pdftops-renderer-default=pdftocairo
        lpadmin -d pelorin_pdf
        exit 0
      fi
      sleep 0.1
    done
    cat "$dir/log/lpadmin.out" >&2 2>/dev/null || true
    echo "cupsd did not come up; see $dir/log" >&2
    exit 1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
