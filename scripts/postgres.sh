# Sourced by scripts/test.sh: a throw-away PostgreSQL server for the database tests, on a free
# loopback port and a temporary folder, run as the postgres user (the server refuses root).
#
# pg_start exports PORTORA_PG_SERVER, PORTORA_PG_PORT, PORTORA_PG_USER, PORTORA_PG_PASSWORD,
# PORTORA_PG_DATABASE, PORTORA_PG_SITE_DATABASE (a second database, standing for a site's own)
# and PORTORA_PG_DRIVER (the ODBC driver's name) for the tests; pg_stop
# stops the server and removes the folder. Both are safe to call when nothing runs.

pg_dir=""
pg_bin=""

pg_as_owner() {
    if ((EUID == 0)); then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

pg_free_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 40000))
        if [[ -z "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]]; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

pg_start() {
    pg_bin=$(find /usr/lib/postgresql -maxdepth 2 -name bin -type d | sort -V | tail -n 1)
    if [[ -z "$pg_bin" ]]; then
        echo "postgres: no server binaries under /usr/lib/postgresql" >&2
        return 1
    fi
    pg_dir=$(mktemp -d /tmp/portora-pg.XXXXXX)
    mkdir -p "$pg_dir/socket"
    local admin_password user_password
    admin_password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    user_password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    (umask 077 && printf '%s\n' "$admin_password" >"$pg_dir/admin.pw")
    if ((EUID == 0)); then
        chown -R postgres "$pg_dir"
    fi
    pg_as_owner "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --pwfile="$pg_dir/admin.pw" \
        -A scram-sha-256 --no-locale -E UTF8 >"$pg_dir/initdb.log" 2>&1 ||
        { cat "$pg_dir/initdb.log" >&2; return 1; }
    local port started=0
    for _ in 1 2 3 4 5; do
        port=$(pg_free_port) || break
        if pg_as_owner "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -p $port -k $pg_dir/socket -c fsync=off" \
            start >/dev/null; then
            started=1
            break
        fi
    done
    if ((started == 0)); then
        cat "$pg_dir/server.log" >&2 || true
        return 1
    fi
    PGPASSWORD="$admin_password" psql -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" \
        -U postgres -d postgres \
        -c "CREATE ROLE portora LOGIN PASSWORD '$user_password'" \
        -c "CREATE DATABASE portora OWNER portora" \
        -c "CREATE DATABASE portora_site OWNER portora" >/dev/null
    export PORTORA_PG_SERVER=127.0.0.1
    export PORTORA_PG_PORT="$port"
    export PORTORA_PG_USER=portora
    export PORTORA_PG_PASSWORD="$user_password"
    export PORTORA_PG_DATABASE=portora
    export PORTORA_PG_SITE_DATABASE=portora_site
    export PORTORA_PG_DRIVER="PostgreSQL Unicode"
    echo "postgres: running on 127.0.0.1:$port ($pg_dir)"
}

pg_stop() {
    if [[ -n "$pg_dir" && -d "$pg_dir/data" ]]; then
        pg_as_owner "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    if [[ -n "$pg_dir" ]]; then
        rm -rf "$pg_dir"
    fi
    pg_dir=""
    unset PORTORA_PG_SERVER PORTORA_PG_PORT PORTORA_PG_USER PORTORA_PG_PASSWORD \
        PORTORA_PG_DATABASE PORTORA_PG_SITE_DATABASE PORTORA_PG_DRIVER
}
