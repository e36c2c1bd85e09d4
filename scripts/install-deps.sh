#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Kestrova needs.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # Qt 6 and the coroutine layer
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-pdf-dev qt6-charts-dev qt6-multimedia-dev
  qt6-l10n-tools qcoro-qt6-dev libgl-dev libqt6opengl6-dev
  # the SVG renderer that draws the icons compiled into the application
  qt6-svg-dev
  # data, crypto, codes, workbooks
  nlohmann-json3-dev libsqlite3-dev sqlite3 libssl-dev libqrencode-dev libzxing-dev libicu-dev
  libxlsxwriter-dev libquazip1-qt6-dev zlib1g-dev libexpat1-dev
  # hosted database (libpq; scripts/test.sh runs its own PostgreSQL 15 server from
  # /usr/lib/postgresql/15/bin as the "postgres" user that the package creates), printing
  libpq-dev postgresql-15 cups cups-client cups-bsd libcups2-dev
  # getfacl: a test checks that the sandbox's hosted database opens no folder to its server's user
  acl
  # signer runtime
  default-jdk-headless
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev poppler-utils zbar-tools fonts-dejavu-core
  # a second writer of workbooks, so the reader is tested on files it did not write
  python3-openpyxl
  # Helvetica's metrics (Nimbus Sans) for the PDF invoice on Linux
  fonts-urw-base35
  # independent verifier of the signer's XML signatures
  xmlsec1
  # Windows cross build check of the host
  g++-mingw-w64-x86-64
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Another install on the machine may hold the package lock for a while: wait for it instead of
  # failing at once.
  lock_wait=(-o DPkg::Lock::Timeout="${KESTROVA_APT_LOCK_SECONDS:-600}")
  $SUDO apt-get "${lock_wait[@]}" update -qq
  $SUDO apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
