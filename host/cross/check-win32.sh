#!/usr/bin/env bash
# Build check of the host's Windows side with the mingw-w64 cross compiler: compiles the Win32
# services, the host logic and the wWinMain entry point (which also checks every Windows value the
# logic names against the SDK), compiles the resources, and links kestrova.exe against do-nothing
# stand-ins of the engine and plug-in libraries. Nothing is run. Exit 77 when no cross compiler.
set -euo pipefail

cxx=${KESTROVA_MINGW_CXX:-x86_64-w64-mingw32-g++}
windres=${KESTROVA_MINGW_WINDRES:-x86_64-w64-mingw32-windres}
if ! command -v "$cxx" >/dev/null 2>&1 || ! command -v "$windres" >/dev/null 2>&1; then
  echo "skipped: $cxx or $windres is not installed"
  exit 77
fi

host=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

flags=(-std=c++20 -Wall -Wextra -Werror -Wno-unused-parameter -municode -DUNICODE -D_UNICODE -I "$host")
sources=(os/win32_os.cpp host_main.cpp host_window.cpp engine_window.cpp register_native_plugins.cpp main_win32.cpp)
objects=()
for source in "${sources[@]}"; do
  object="$out/$(basename "$source" .cpp).o"
  "$cxx" "${flags[@]}" -c "$host/$source" -o "$object"
  objects+=("$object")
done

"$cxx" "${flags[@]}" -DKESTROVA_ENGINE_BUILD -DKESTROVA_PLUGINS_BUILD -shared "$host/cross/link_stand_ins.cpp" \
  -o "$out/kestrova_stand_ins.dll" -Wl,--out-implib,"$out/libkestrova_stand_ins.dll.a"

"$windres" -I "$host/windows" "$host/windows/kestrova.rc" -O coff -o "$out/kestrova.res"

"$cxx" -municode -mwindows "${objects[@]}" "$out/kestrova.res" -L "$out" -lkestrova_stand_ins \
  -luser32 -ldwmapi -lole32 -lshell32 -ladvapi32 -o "$out/kestrova.exe"

echo "Windows host compiled and linked: $(basename "$out/kestrova.exe")"
