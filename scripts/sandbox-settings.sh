#!/usr/bin/env bash
# Writes the installation settings of the sandbox profile, with a service account, a sale-deletion
# password and the local hosted database's password drawn at random, and beside them the
# simulator's own secrets (API key, web administrator password), both owner-only. Used by
# scripts/run.sh when no settings file exists yet; scripts/sandbox-hosteddb.sh serves the hosted
# database from <hosted database folder>, through a socket in its "run" folder.
#
#   sandbox-settings.sh <settings file> <simulator secrets file> [<hosted database folder>]
#   sandbox-settings.sh --complete <settings file> <hosted database folder>
#
# --complete gives an existing sandbox file (one made by an earlier version, or by the application
# itself) what it lacks: a sale-deletion password, and the local hosted database when the file names
# no hosted database of its own. Nothing it holds is changed; the additions come as sections at its
# end, written to a copy that then replaces the file.
set -euo pipefail
. "$(dirname "$0")/ini-value.sh"

random_text() { od -An -tx1 -N"$1" /dev/urandom | tr -d ' \n'; }
# Six decimal digits drawn evenly: 4-byte values at or above the last whole million are drawn again.
random_digits() {
  local value
  while :; do
    value=$(od -An -tu4 -N4 /dev/urandom | tr -d ' \n')
    if [ "$value" -lt 4294000000 ]; then
      printf '%06d' $((value % 1000000))
      return
    fi
  done
}

umask 077

hosted_section() {
  cat <<INI

[hosteddb]
host="$1/run"
port=5432
database=kestrova
user=kestrova
password=$(random_text 16)
INI
}

if [ "${1:-}" = "--complete" ]; then
  settings=$2
  hosted_dir=$3
  additions=""
  if [ -z "$(ini_value sales deletePassword "$settings")" ]; then
    additions+=$'\n[sales]\n'"deletePassword=$(random_digits)"$'\n'
  fi
  if [ -z "$(ini_value hosteddb host "$settings")" ] && [ -z "$(ini_value hosteddb user "$settings")" ] &&
    [ -z "$(ini_value hosteddb password "$settings")" ]; then
    additions+=$(hosted_section "$hosted_dir")$'\n'
  fi
  if [ -n "$additions" ]; then
    copy=$(mktemp "$(dirname "$settings")/.kestrova.ini.XXXXXX")
    cat "$settings" >"$copy"
    printf '%s' "$additions" >>"$copy"
    mv "$copy" "$settings"
    echo "Se completó $settings para el sandbox (contraseña de borrado de ventas, base de datos alojada local)."
  fi
  exit 0
fi

settings=$1
sim_secrets=$2
hosted_dir=${3:-${XDG_DATA_HOME:-$HOME/.local/share}/Kestrova/kestrova/hosteddb}
mkdir -p "$(dirname "$settings")" "$(dirname "$sim_secrets")"
# [backend] comes last, so a key appended to the file lands in it.
cat >"$settings" <<INI
; Kestrova installation settings made by scripts/run.sh for the local back-end simulator.
[general]
profile=sandbox

[sales]
deletePassword=$(random_digits)
$(hosted_section "$hosted_dir")

[backend]
serviceUser=sandbox-$(random_text 4)
servicePassword=$(random_text 16)
serviceSystemCode=$(random_text 4)
INI
cat >"$sim_secrets" <<ENV
KESTROVA_SIM_API_KEY=$(random_text 16)
KESTROVA_SIM_ADMIN_PASSWORD=$(random_text 6)
ENV
