#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. The hosted-database tests run
# against PostgreSQL servers of this script's own: made in a temporary folder, listening on
# 127.0.0.1 only, and stopped when the script ends, whether the tests pass or not.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
build=${KESTROVA_BUILD_DIR:-build}
jobs=${KESTROVA_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_WERROR=ON
cmake --build "$build" -j "$jobs"

pg_bin=/usr/lib/postgresql/15/bin
pg_root=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-pg-XXXXXX")
pg_data_dirs=()

# initdb and the server refuse to run as root.
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_pg_servers() {
  local dir
  for dir in "${pg_data_dirs[@]}"; do
    as_pg "$pg_bin/pg_ctl" -D "$dir" -m immediate -w stop >/dev/null 2>&1 || true
  done
  rm -rf "$pg_root"
}
trap stop_pg_servers EXIT

if [ "$(id -u)" -eq 0 ]; then chown postgres: "$pg_root"; fi
chmod 700 "$pg_root"

pg_user=kestrova_test
pg_database=kestrova_test
pg_password=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')

# A port where nothing answers; the server's own start is the final check.
free_port() {
  local port
  for _ in $(seq 1 100); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# start_pg_server NAME: makes a cluster with the test role and database, starts it and sets
# PG_STARTED_PORT to its port.
start_pg_server() {
  local name=$1 dir="$pg_root/$1" socket="$pg_root/$1-socket" port attempt
  as_pg mkdir -p "$socket"
  printf '%s\n' "$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')" >"$pg_root/$name-admin-pw"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$pg_root/$name-admin-pw"; fi
  as_pg "$pg_bin/initdb" -D "$dir" -U pgadmin --pwfile="$pg_root/$name-admin-pw" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --no-instructions >"$pg_root/$name-initdb.log" 2>&1 || {
    cat "$pg_root/$name-initdb.log" >&2
    return 1
  }
  pg_data_dirs+=("$dir")
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    if as_pg "$pg_bin/pg_ctl" -D "$dir" -l "$pg_root/$name.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $socket -c fsync=off" start >/dev/null; then
      break
    fi
    port=""
  done
  if [ -z "$port" ]; then
    echo "The test PostgreSQL server \"$name\" did not start:" >&2
    cat "$pg_root/$name.log" >&2
    return 1
  fi
  as_pg "$pg_bin/psql" -h "$socket" -p "$port" -U pgadmin -d postgres -v ON_ERROR_STOP=1 -q \
    -v user="$pg_user" -v password="$pg_password" -v database="$pg_database" >/dev/null <<'SQL'
CREATE ROLE :"user" LOGIN CREATEDB PASSWORD :'password';
CREATE DATABASE :"database" OWNER :"user";
SQL
  PG_STARTED_PORT=$port
}

start_pg_server main
main_port=$PG_STARTED_PORT
# A second server that one test stops while it runs, so the others keep theirs.
start_pg_server spare
spare_port=$PG_STARTED_PORT

export KESTROVA_TEST_PG_HOST=127.0.0.1
export KESTROVA_TEST_PG_PORT=$main_port
export KESTROVA_TEST_PG_DATABASE=$pg_database
export KESTROVA_TEST_PG_USER=$pg_user
export KESTROVA_TEST_PG_PASSWORD=$pg_password
export KESTROVA_TEST_PG_SPARE_PORT=$spare_port
if [ "$(id -u)" -eq 0 ]; then
  export KESTROVA_TEST_PG_SPARE_STOP="runuser -u postgres -- $pg_bin/pg_ctl -D $pg_root/spare -m immediate -w stop"
else
  export KESTROVA_TEST_PG_SPARE_STOP="$pg_bin/pg_ctl -D $pg_root/spare -m immediate -w stop"
fi

ctest --test-dir "$build" --output-on-failure -j "$jobs"
