#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it (build/kestrova).
#
# Installation settings: $KESTROVA_SETTINGS, else ~/.config/Kestrova/kestrova/kestrova.ini.
# - No file yet: one is made for the sandbox profile, with a service account, a sale-deletion
#   password and a hosted database password drawn at random, and the local back-end simulator
#   (build/tools/kestrova-backend-sim) is started beside the application with the same account,
#   so everything runs on this machine.
# - A file with the sandbox profile and no back-end address of its own: the simulator is started
#   too, with the file's service account, on 8787 or, when that port is taken, a free one.
# - A sandbox file whose hosted database is the local one (hosteddb/host is the socket folder under
#   the application's data folder): its PostgreSQL server is started too (scripts/sandbox-hosteddb.sh).
# - Any other file: the application uses what it names; nothing else is started.
# What was started stops when the application ends. Arguments are handed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${KESTROVA_BUILD_DIR:-build}
# A build folder configured from another source folder, or with another generator, is configured
# afresh instead of stopping on CMake's cache check.
if [ -f "$build/CMakeCache.txt" ]; then
  cached_source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  cached_generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
  if [ "$(realpath -m "$cached_source")" != "$(pwd -P)" ] || [ "$cached_generator" != "Ninja" ]; then
    echo "La carpeta $build se configuró desde $cached_source ($cached_generator): se configura de nuevo."
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target kestrova app kestrova-backend-sim pelmorix pelmorix-cds

settings=${KESTROVA_SETTINGS:-${XDG_CONFIG_HOME:-$HOME/.config}/Kestrova/kestrova/kestrova.ini}
# Secrets of the sandbox simulator that the settings file does not hold (owner-only, beside it).
sim_secrets="$(dirname "$settings")/sandbox-simulator.env"
# What the simulator remembers across runs (documents, customers, products), beside its secrets.
sim_state="$(dirname "$settings")/sandbox-simulator.sqlite"
# The sandbox's own hosted database, under the application's data folder.
hosted_dir="${XDG_DATA_HOME:-$HOME/.local/share}/Kestrova/kestrova/hosteddb"

. scripts/ini-value.sh

if [ ! -e "$settings" ]; then
  echo "No hay configuración de instalación: se crea $settings (perfil sandbox, simulador local)."
  bash scripts/sandbox-settings.sh "$settings" "$sim_secrets" "$hosted_dir"
elif [ "$(ini_value general profile "$settings")" = "sandbox" ]; then
  bash scripts/sandbox-settings.sh --complete "$settings" "$hosted_dir"
fi

sim_pid=""
hosted_started=""
stop_services() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [ -n "$hosted_started" ]; then bash scripts/sandbox-hosteddb.sh stop "$hosted_dir" || true; fi
}
trap stop_services EXIT

port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

profile=$(ini_value general profile "$settings")
backend=$(ini_value backend baseUrl "$settings")
if [ "$profile" = "sandbox" ] && [ -z "$backend" ]; then
  if [ -r "$sim_secrets" ]; then
    set -a; . "$sim_secrets"; set +a
  fi
  export KESTROVA_SIM_SERVICE_USER=$(ini_value backend serviceUser "$settings")
  export KESTROVA_SIM_SERVICE_PASSWORD=$(ini_value backend servicePassword "$settings")
  export KESTROVA_SIM_SERVICE_CODE=$(ini_value backend serviceSystemCode "$settings")
  sim_log="$build/kestrova-backend-sim.log"
  # 8787 when free, else one the simulator picks; the application is told which.
  sim_port=8787
  if port_taken "$sim_port"; then sim_port=0; fi
  "$build/tools/kestrova-backend-sim" --port "$sim_port" --state "$sim_state" >"$sim_log" 2>&1 &
  sim_pid=$!
  listening=""
  for _ in $(seq 1 100); do
    listening=$(sed -n 's/.*escuchando en http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$sim_log" 2>/dev/null)
    if [ -n "$listening" ]; then break; fi
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "El simulador no arrancó:" >&2
      cat "$sim_log" >&2
      exit 1
    fi
    sleep 0.1
  done
  export KESTROVA_SANDBOX_SIM_PORT=$listening
  echo "Simulador del back-end en http://127.0.0.1:$listening (registro: $sim_log)."
  if [ -n "${KESTROVA_SIM_ADMIN_PASSWORD:-}" ]; then
    echo "Contraseña de administrador web para la inscripción de la tienda: $KESTROVA_SIM_ADMIN_PASSWORD"
  else
    grep -i "contraseña" "$sim_log" || true
  fi
fi
if [ "$profile" = "sandbox" ]; then
  delete_password=$(ini_value sales deletePassword "$settings")
  if [ -n "$delete_password" ]; then echo "Contraseña para borrar ventas (informes): $delete_password"; fi
  if [ "$(ini_value hosteddb host "$settings")" = "$hosted_dir/run" ]; then
    hosted_started=yes
    bash scripts/sandbox-hosteddb.sh start "$settings" "$hosted_dir"
    echo "Base de datos alojada local en $hosted_dir (registro: $hosted_dir/server.log)."
  fi
fi

status=0
"$build/kestrova" "$@" || status=$?
exit "$status"
