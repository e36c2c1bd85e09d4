#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it (build/kestrova).
#
# Installation settings: $KESTROVA_SETTINGS, else ~/.config/Kestrova/kestrova/kestrova.ini.
# - No file yet: one is made for the sandbox profile, with a service account, a sale-deletion
#   password (six digits) and a hosted database password drawn at random, and the local back-end simulator
#   (build/tools/kestrova-backend-sim) is started beside the application with the same account,
#   so everything runs on this machine.
# - A file with the sandbox profile and no back-end address of its own: the simulator is started
#   too, with the file's service account, on 8787 or, when that port is taken, a free one.
# - A sandbox file whose hosted database is the local one (hosteddb/host is the socket folder under
#   the application's data folder): its PostgreSQL server is started too (scripts/sandbox-hosteddb.sh).
# - Any other file: the application uses what it names; nothing else is started.
# A simulator that has not answered within $KESTROVA_SIM_START_SECONDS (60) stops the command before
# the application opens. Every run appends to the simulator's log, build/kestrova-backend-sim.log.
# What was started stops when the application ends. Arguments are handed to the program.
# $KESTROVA_JOBS (default: every core) limits the build's parallel jobs, as for scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${KESTROVA_BUILD_DIR:-build}
# As scripts/test.sh: the same build folder and flags, so that either command builds only what the
# other has not; KESTROVA_JOBS limits the compilers run at once.
jobs=${KESTROVA_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "KESTROVA_JOBS debe ser un número de tareas (1 o más), no \"$jobs\"." >&2
  exit 2
fi
# A build folder configured from another source folder, or with another generator, is configured
# afresh instead of stopping on CMake's cache check. Both sides are compared with their links
# resolved: the same folder reached through a link is the same folder.
if [ -f "$build/CMakeCache.txt" ]; then
  cached_source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  cached_generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
  if [ "$(realpath -m "$cached_source")" != "$(realpath -m .)" ] || [ "$cached_generator" != "Ninja" ]; then
    echo "La carpeta $build se configuró desde $cached_source ($cached_generator): se configura de nuevo."
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kestrova app kestrova-backend-sim pelmorix pelmorix-cds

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
sim_run_log=""
stop_services() {
  if [ -n "$sim_pid" ]; then
    # Continued too, so that a stopped simulator ends instead of holding the wait.
    kill "$sim_pid" 2>/dev/null || true
    kill -CONT "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_run_log" ]; then rm -f "$sim_run_log"; fi
  if [ -n "$hosted_started" ]; then bash scripts/sandbox-hosteddb.sh stop "$hosted_dir" || true; fi
}
trap stop_services EXIT

port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Whether an HTTP server on 127.0.0.1:<port> answers a request within 5 s (any status will do).
sim_answers() {
  timeout 5 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
    printf "GET /Consultas/FacturasPorCUFE HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" >&3
    IFS= read -r status <&3 && [[ $status == HTTP/1.[01]\ [0-9][0-9][0-9]* ]]' _ "$1" 2>/dev/null
}

profile=$(ini_value general profile "$settings")
backend=$(ini_value backend baseUrl "$settings")
if [ "$profile" = "sandbox" ] && [ -z "$backend" ]; then
  if [ -r "$sim_secrets" ]; then
    set -a; . "$sim_secrets"; set +a
  fi
  export KESTROVA_SIM_SERVICE_USER=$(ini_value backend serviceUser "$settings")
  export KESTROVA_SIM_SERVICE_PASSWORD=$(ini_value backend servicePassword "$settings")
  export KESTROVA_SIM_SERVICE_CODE=$(ini_value backend serviceSystemCode "$settings")
  sim_wait=${KESTROVA_SIM_START_SECONDS:-60}
  if ! [[ $sim_wait =~ ^[0-9]{1,5}$ ]]; then
    echo "KESTROVA_SIM_START_SECONDS debe ser un número de segundos, no \"$sim_wait\"." >&2
    exit 2
  fi
  # One log for every run, appended to; this run's own lines are read from a private copy.
  sim_log="$build/kestrova-backend-sim.log"
  sim_run_log=$(mktemp "${TMPDIR:-/tmp}/kestrova-sim.XXXXXX")
  echo "--- $(date '+%Y-%m-%d %H:%M:%S') run.sh $$ ---" >>"$sim_log"
  # 8787 when free, else one the simulator picks; the application is told which.
  sim_port=8787
  if port_taken "$sim_port"; then sim_port=0; fi
  "$build/tools/kestrova-backend-sim" --port "$sim_port" --state "$sim_state" \
    > >(tee -a "$sim_log" >"$sim_run_log") 2>&1 &
  sim_pid=$!
  # The simulator says where it listens once it is ready, then has to answer an HTTP request.
  listening=""
  answered=""
  deadline=$((SECONDS + sim_wait))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "El simulador no arrancó:" >&2
      cat "$sim_run_log" >&2
      exit 1
    fi
    if [ -z "$listening" ]; then
      listening=$(sed -n 's/.*escuchando en http:\/\/127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$sim_run_log")
    fi
    if [ -n "$listening" ] && sim_answers "$listening"; then
      answered=yes
      break
    fi
    sleep 0.2
  done
  if [ -z "$answered" ]; then
    if [ -z "$listening" ]; then
      echo "El simulador del back-end no indicó su puerto en ${sim_wait} s; no se abre la aplicación." >&2
    else
      echo "El simulador del back-end no respondió en http://127.0.0.1:$listening en ${sim_wait} s; no se abre la aplicación." >&2
    fi
    echo "Registro del simulador: $sim_log" >&2
    exit 1
  fi
  export KESTROVA_SANDBOX_SIM_PORT=$listening
  echo "Simulador del back-end en http://127.0.0.1:$listening (registro: $sim_log)."
  if [ -n "${KESTROVA_SIM_ADMIN_PASSWORD:-}" ]; then
    echo "Contraseña de administrador web para la inscripción de la tienda: $KESTROVA_SIM_ADMIN_PASSWORD"
  else
    grep -i "contraseña" "$sim_run_log" || true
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
