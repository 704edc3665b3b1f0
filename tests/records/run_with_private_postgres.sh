#!/bin/sh
# Runs a command against a PostgreSQL server of its own: a cluster made by initdb in a temporary
# folder, reached only through the Unix socket there (no TCP port), with the superuser "corvanta"
# and no password (trust, through that private socket alone). The command sees
# CORVANTA_TEST_POSTGRES, the libpq connection string of the database "postgres". initdb and the
# server refuse to run as root: under root they run as the user nobody, who owns the folder. The
# server is stopped and the folder removed, whatever the command's outcome. Exit 77: cannot run
# here.
set -u

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "no PostgreSQL server programs under /usr/lib/postgresql (package postgresql)" >&2
    exit 77
fi
dir=$(mktemp -d /tmp/corvanta-pg-XXXXXX) || exit 1
as_server=
if [ "$(id -u)" = 0 ]; then
    chown nobody:nogroup "$dir" || exit 1
    as_server="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
fi
chmod 755 "$dir"
stop() {
    $as_server "$bin/pg_ctl" stop -w -m fast -D "$dir/data" >/dev/null 2>&1
    rm -rf "$dir"
}
trap stop EXIT
trap 'exit 1' INT TERM

cd "$dir" || exit 1
if ! HOME=$dir LC_ALL=C $as_server "$bin/initdb" -D "$dir/data" -U corvanta --auth=trust -E UTF8 \
        --locale=C --no-sync >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    exit 1
fi
if ! HOME=$dir LC_ALL=C $as_server "$bin/pg_ctl" start -w -t 120 -D "$dir/data" -l "$dir/server.log" \
        -o "-k $dir -c listen_addresses= -p 5432 -c fsync=off" >/dev/null 2>&1; then
    cat "$dir/server.log" >&2
    exit 1
fi
cd - >/dev/null || exit 1
export CORVANTA_TEST_POSTGRES="host=$dir port=5432 user=corvanta dbname=postgres"
"$@"
