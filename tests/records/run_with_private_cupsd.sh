#!/bin/sh
# Runs a command against a CUPS scheduler of its own: a private cupsd on a unix socket in a
# temporary folder, with two PDF queues that write their jobs to files there ("receipt58", the
# default, and "kitchen80"). The command sees CUPS_SERVER (the socket) and CORVANTA_CUPS_TEST_DIR
# (the folder: out/<queue>.prn, log/page_log, log/error_log). The scheduler is stopped by its
# process id and the folder removed, whatever the command's outcome. Exit 77: cannot run here.
set -u

if [ "$(id -u)" != 0 ]; then
    echo "the private scheduler runs as root (cupsd drops to its own user for filters)" >&2
    exit 77
fi
cupsd=/usr/sbin/cupsd
ppd=lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd
for tool in "$cupsd" lpadmin lpstat pdftotext pdftoppm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "missing $tool (packages cups, cups-client, cups-filters, poppler-utils)" >&2
        exit 77
    fi
done

dir=$(mktemp -d /tmp/corvanta-cupsd-XXXXXX) || exit 1
pid=
stop() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap stop EXIT
trap 'exit 1' INT TERM

# Filters run as the scheduler's own user: they must reach the folder and write temporary files.
chmod 755 "$dir"
mkdir "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/out" "$dir/home"
mkdir -m 1777 "$dir/tmp"
socket="$dir/cups.sock"

cat >"$dir/cupsd.conf" <<CONF
Listen $socket
Browsing No
BrowseLocalProtocols none
WebInterface No
LogLevel info
ErrorPolicy abort-job
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
Printcap $dir/printcap
FileDevice Yes
CONF

"$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
pid=$!

tries=0
while [ ! -S "$socket" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "the private scheduler did not start" >&2
        cat "$dir/log/error_log" >&2 2>/dev/null
        exit 1
    fi
    sleep 0.1
done

# Nothing of the person's own printing set-up may leak in.
export CUPS_SERVER="$socket" HOME="$dir/home" CORVANTA_CUPS_TEST_DIR="$dir"
unset PRINTER LPDEST

for queue in receipt58 kitchen80; do
    if ! lpadmin -p "$queue" -E -v "file://$dir/out/$queue.prn" -m "$ppd" 2>"$dir/log/lpadmin"; then
        echo "could not add the queue $queue" >&2
        cat "$dir/log/lpadmin" "$dir/log/error_log" >&2 2>/dev/null
        exit 1
    fi
done
lpadmin -d receipt58 || exit 1

"$@"
status=$?
if [ "$status" != 0 ]; then
    echo "--- scheduler log ---" >&2
    tail -n 40 "$dir/log/error_log" >&2 2>/dev/null
fi
exit "$status"
