#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it (build/kestrova).
#
# Installation settings: $KESTROVA_SETTINGS, else ~/.config/Kestrova/kestrova/kestrova.ini.
# - No file yet: one is made for the sandbox profile, with a service account drawn at random, and
#   the local back-end simulator (build/tools/kestrova-backend-sim) is started beside the
#   application with the same account, so everything runs on this machine.
# - A file with the sandbox profile and no back-end address of its own: the simulator is started
#   too, with the file's service account.
# - Any other file: the application uses what it names; no simulator is started.
# The simulator stops when the application ends. Arguments are handed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${KESTROVA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target kestrova app kestrova-backend-sim pelmorix pelmorix-cds

settings=${KESTROVA_SETTINGS:-${XDG_CONFIG_HOME:-$HOME/.config}/Kestrova/kestrova/kestrova.ini}
# Secrets of the sandbox simulator that the settings file does not hold (owner-only, beside it).
sim_secrets="$(dirname "$settings")/sandbox-simulator.env"
sim_port=8787

# The value of key $2 in section [$1] of the INI file $3, without surrounding quotes; empty if unset.
ini_value() {
  awk -v section="[$1]" -v key="$2" '
    /^[[:space:]]*\[/ { in_section = ($0 ~ "^[[:space:]]*\\[" substr(section, 2, length(section) - 2) "\\][[:space:]]*$") ; next }
    in_section {
      line = $0; sub(/^[[:space:]]+/, "", line)
      if (index(line, key "=") == 1) {
        value = substr(line, length(key) + 2); sub(/[[:space:]]+$/, "", value)
        if (value ~ /^".*"$/) value = substr(value, 2, length(value) - 2)
        print value; exit
      }
    }' "$3"
}

if [ ! -e "$settings" ]; then
  echo "No hay configuración de instalación: se crea $settings (perfil sandbox, simulador local)."
  bash scripts/sandbox-settings.sh "$settings" "$sim_secrets"
fi

sim_pid=""
stop_simulator() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
trap stop_simulator EXIT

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
  "$build/tools/kestrova-backend-sim" --port "$sim_port" >"$sim_log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 100); do
    if grep -q "escuchando" "$sim_log" 2>/dev/null; then break; fi
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "El simulador no arrancó (¿el puerto $sim_port ya está en uso?):" >&2
      cat "$sim_log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "Simulador del back-end en http://127.0.0.1:$sim_port (registro: $sim_log)."
  if [ -n "${KESTROVA_SIM_ADMIN_PASSWORD:-}" ]; then
    echo "Contraseña de administrador web para la inscripción de la tienda: $KESTROVA_SIM_ADMIN_PASSWORD"
  else
    grep -i "contraseña" "$sim_log" || true
  fi
fi

status=0
"$build/kestrova" "$@" || status=$?
exit "$status"
