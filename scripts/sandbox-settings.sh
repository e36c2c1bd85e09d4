#!/usr/bin/env bash
# Writes the installation settings of the sandbox profile, with a service account, a sale-deletion
# password and the local hosted database's password drawn at random, and beside them the
# simulator's own secrets (API key, web administrator password), both owner-only. Used by
# scripts/run.sh when no settings file exists yet; scripts/sandbox-hosteddb.sh serves the hosted
# database from <hosted database folder>, through a socket in its "run" folder.
#
#   sandbox-settings.sh <settings file> <simulator secrets file> <hosted database folder>
set -euo pipefail
settings=$1
sim_secrets=$2
hosted_dir=$3

random_text() { od -An -tx1 -N"$1" /dev/urandom | tr -d ' \n'; }

umask 077
mkdir -p "$(dirname "$settings")" "$(dirname "$sim_secrets")"
cat >"$settings" <<INI
; Kestrova installation settings made by scripts/run.sh for the local back-end simulator.
[general]
profile=sandbox

[backend]
serviceUser=sandbox-$(random_text 4)
servicePassword=$(random_text 16)
serviceSystemCode=$(random_text 4)

[sales]
deletePassword=$(random_text 6)

[hosteddb]
host="$hosted_dir/run"
port=5432
database=kestrova
user=kestrova
password=$(random_text 16)
INI
cat >"$sim_secrets" <<ENV
KESTROVA_SIM_API_KEY=$(random_text 16)
KESTROVA_SIM_ADMIN_PASSWORD=$(random_text 6)
ENV
