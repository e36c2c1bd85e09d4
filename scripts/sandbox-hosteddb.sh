#!/usr/bin/env bash
# The sandbox profile's hosted database: a PostgreSQL 15 server of its own in a folder of the
# application's data folder, reached through a socket in that folder only (no TCP port). The role,
# database and password are those of the installation settings' hosteddb/* keys, which
# scripts/sandbox-settings.sh writes.
#
#   sandbox-hosteddb.sh start <settings file> <folder>   makes the server when absent, starts it,
#                                                        gives the role its password, makes its database
#   sandbox-hosteddb.sh stop <folder>
#
# initdb and the server refuse to run as root: then they run as the "postgres" user, which owns the
# server's folders and is given passage (execute only) through the folders above them.
set -euo pipefail
umask 077
pg_bin=/usr/lib/postgresql/15/bin
command=${1:-}

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

server_user() {
  if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi
}

. "$(dirname "$0")/ini-value.sh"

stop_server() {
  local data="$1/data"
  if [ -f "$data/postmaster.pid" ]; then
    as_pg "$pg_bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null
  fi
}

start_server() {
  local settings=$1 dir=$2
  local data="$dir/data" socket="$dir/run" log="$dir/server.log"
  local user database password admin
  user=$(ini_value hosteddb user "$settings")
  database=$(ini_value hosteddb database "$settings")
  password=$(ini_value hosteddb password "$settings")
  if [ -z "$user" ] || [ -z "$database" ] || [ -z "$password" ]; then
    echo "La configuración $settings no nombra usuario, base y contraseña de hosteddb." >&2
    return 1
  fi
  case "$dir" in *\'*)
    echo "La carpeta $dir no puede contener comillas simples." >&2
    return 1
    ;;
  esac
  # The socket's path has a length limit of 107 bytes.
  if [ ${#socket} -gt 90 ]; then
    echo "La carpeta $dir es demasiado larga para el socket del servidor." >&2
    return 1
  fi
  admin=$(server_user)

  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$dir"
    # The server's user passes through the folders above (execute only, nothing readable).
    local up
    up=$(dirname "$(realpath "$dir")")
    while [ "$up" != "/" ]; do
      if ! runuser -u postgres -- test -x "$up"; then setfacl -m u:postgres:x "$up"; fi
      up=$(dirname "$up")
    done
  fi

  if [ ! -s "$data/PG_VERSION" ]; then
    as_pg "$pg_bin/initdb" -D "$data" -U "$admin" --auth-local=peer --auth-host=reject -E UTF8 \
      --no-instructions >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      return 1
    }
    # The administrator by the operating system's user, everyone else by password; no TCP at all.
    as_pg tee "$data/pg_hba.conf" >/dev/null <<HBA
local all $admin peer
local all all scram-sha-256
HBA
    as_pg tee -a "$data/postgresql.conf" >/dev/null <<CONF
listen_addresses = ''
unix_socket_directories = '$socket'
unix_socket_permissions = 0700
port = 5432
CONF
  fi
  as_pg mkdir -p "$socket"
  if ! as_pg "$pg_bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    as_pg "$pg_bin/pg_ctl" -D "$data" -l "$log" -w -t 60 start >/dev/null || {
      echo "El servidor de la base de datos alojada no arrancó:" >&2
      tail -n 20 "$log" >&2 || true
      return 1
    }
  fi
  # The role and its database, made when absent; the password is the settings' one at every start.
  # It reaches psql through its environment, never its command line.
  KESTROVA_HOSTED_PASSWORD=$password as_pg "$pg_bin/psql" -h "$socket" -p 5432 -U "$admin" -d postgres \
    -v ON_ERROR_STOP=1 -q -v user="$user" -v database="$database" >/dev/null <<'SQL'
\getenv password KESTROVA_HOSTED_PASSWORD
SELECT format('CREATE ROLE %I LOGIN', :'user') WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'user')\gexec
ALTER ROLE :"user" PASSWORD :'password';
SELECT format('CREATE DATABASE %I OWNER %I', :'database', :'user')
  WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = :'database')\gexec
SQL
}

case "$command" in
  start) start_server "${2:?}" "${3:?}" ;;
  stop) stop_server "${2:?}" ;;
  *)
    echo "uso: $0 start <configuración> <carpeta> | stop <carpeta>" >&2
    exit 2
    ;;
esac
