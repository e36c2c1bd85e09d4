#!/usr/bin/env bash
# The sandbox profile's hosted database: a PostgreSQL 15 server of its own in a folder of the
# application's data folder, reached through a socket in that folder only (no TCP port). The role,
# database and password are those of the installation settings' hosteddb/* keys, which
# scripts/sandbox-settings.sh writes.
#
#   sandbox-hosteddb.sh start <settings file> <folder>   makes the server when absent, starts it,
#                                                        gives the role its password, makes its database
#   sandbox-hosteddb.sh stop <folder>
#   sandbox-hosteddb.sh remove <folder>                  stops the server and deletes its folder
#
# initdb and the server refuse to run as root: then they run as the "postgres" user, and since that
# user cannot reach a root's home, the server's folder lies in its own home (one per <folder>) and
# <folder> is a link to it. No permission outside these folders is changed.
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

# The folder the server works in: <folder> itself, or for root the one in the "postgres" user's
# home that <folder> links to, named after <folder>'s path so every installation has its own.
server_dir() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1"
    return
  fi
  local home key
  home=$(getent passwd postgres | cut -d: -f6)
  # The link itself is not followed: its own path names the installation.
  key=$(printf '%s/%s' "$(realpath -m "$(dirname "$1")")" "$(basename "$1")" | sha256sum | cut -c1-16)
  echo "$home/kestrova-hosteddb/$key"
}

# Makes <folder> for the server: for root, the folder in the server user's home and <folder> a link
# to it; a real <folder> of an earlier version moves there with its data.
prepare_dir() {
  local dir=$1 real
  real=$(server_dir "$dir")
  if [ "$real" = "$dir" ]; then
    mkdir -p "$dir"
    return
  fi
  as_pg mkdir -p -m 700 "$(dirname "$real")"
  if [ -L "$dir" ]; then
    if [ "$(readlink "$dir")" != "$real" ]; then
      echo "La carpeta $dir enlaza a $(readlink "$dir"), no a $real." >&2
      return 1
    fi
  elif [ -d "$dir" ]; then
    if [ -e "$real" ]; then
      echo "Existen a la vez $dir y $real: no se sabe cuál guarda la base de datos alojada." >&2
      return 1
    fi
    mv "$dir" "$real"
    chown -R postgres: "$real"
    ln -s "$real" "$dir"
  else
    mkdir -p "$(dirname "$dir")"
    ln -s "$real" "$dir"
  fi
  as_pg mkdir -p -m 700 "$real"
}

stop_server() {
  local data
  data="$(server_dir "$1")/data"
  if [ -f "$data/postmaster.pid" ]; then
    as_pg "$pg_bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null
  fi
}

remove_server() {
  local dir=$1 real
  real=$(server_dir "$dir")
  stop_server "$dir"
  rm -rf -- "$real"
  if [ -L "$dir" ]; then rm -f -- "$dir"; fi
}

start_server() {
  local settings=$1 dir
  dir=$(server_dir "$2")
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
  # The socket's path has a length limit of 107 bytes, for the server and for the application.
  if [ ${#socket} -gt 90 ] || [ ${#2} -gt 86 ]; then
    echo "La carpeta $2 es demasiado larga para el socket del servidor." >&2
    return 1
  fi
  admin=$(server_user)

  prepare_dir "$2"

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
  elif ! as_pg grep -qxF "unix_socket_directories = '$socket'" "$data/postgresql.conf"; then
    # A server folder moved here by an earlier version still names its old socket folder.
    echo "unix_socket_directories = '$socket'" | as_pg tee -a "$data/postgresql.conf" >/dev/null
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
  remove) remove_server "${2:?}" ;;
  *)
    echo "uso: $0 start <configuración> <carpeta> | stop <carpeta> | remove <carpeta>" >&2
    exit 2
    ;;
esac
