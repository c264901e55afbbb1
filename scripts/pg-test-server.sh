#!/usr/bin/env bash
# A private PostgreSQL 15 server for the tests and benchmarks: a cluster of its own in a
# temporary folder, listening on a Unix socket only (no TCP port), with one superuser that
# logs in by password (scram-sha-256), so the password path is what the tests exercise.
#
#   eval "$(bash scripts/pg-test-server.sh start)"   # prints the variables to export
#   bash scripts/pg-test-server.sh stop "$TARROWIND_TEST_PG_DIR"
#
# start prints TARROWIND_TEST_PG (the connection URI, without its password),
# TARROWIND_TEST_PG_PASSWORD and TARROWIND_TEST_PG_DIR (the folder to hand to stop).
# The server refuses to run as root, so as root it runs as the unprivileged user "nobody".
set -euo pipefail

role=tarrowind
database=postgres
port=5432 # only names the socket file; nothing listens on TCP

server_bin() {
    local dir
    for dir in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
        if [ -x "$dir/pg_ctl" ]; then
            echo "$dir"
            return
        fi
    done
    echo "pg-test-server: PostgreSQL server programs not found (install 'postgresql')" >&2
    exit 1
}

# Runs a command as the cluster's owner.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
    else
        "$@"
    fi
}

start() {
    local bin dir password
    bin=$(server_bin)
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tarrowind-pg.XXXXXX")
    chmod 755 "$dir"
    mkdir "$dir/data" "$dir/socket"
    password=$(head -c 18 /dev/urandom | base64 | tr '+/' 'xy')
    printf '%s\n' "$password" >"$dir/pwfile"
    [ "$(id -u)" -ne 0 ] || chown -R nobody:nogroup "$dir"
    chmod 600 "$dir/pwfile"
    as_owner "$bin/initdb" -D "$dir/data" -U "$role" --pwfile="$dir/pwfile" \
        --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        exit 1
    }
    rm -f "$dir/pwfile"
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir/socket'
port = $port
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 40
shared_buffers = 256MB
max_wal_size = 4GB
wal_level = logical
CONF
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    echo "export TARROWIND_TEST_PG='postgresql://$role@/$database?host=$dir/socket&port=$port'"
    echo "export TARROWIND_TEST_PG_PASSWORD='$password'"
    echo "export TARROWIND_TEST_PG_DIR='$dir'"
}

stop() {
    local dir=${1:-${TARROWIND_TEST_PG_DIR:-}}
    if [ -z "$dir" ] || [ ! -d "$dir/data" ]; then
        echo "pg-test-server: no cluster folder given" >&2
        exit 1
    fi
    as_owner "$(server_bin)/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
}

case "${1:-}" in
start) start ;;
stop) stop "${2:-}" ;;
*)
    echo "usage: $0 start | stop [DIR]" >&2
    exit 2
    ;;
esac
