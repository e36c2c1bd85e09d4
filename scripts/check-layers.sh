#!/usr/bin/env bash
# Fails, naming each include, when a file of app/ includes a layer above its own (architecture.md), or
# climbs out of its folder with a relative include; and, naming the files, when files of app/ include
# each other both ways or in a longer circle (scripts/include-circles.py, which lists the few pairs
# allowed until they are made one-way).
# The layered build refuses such an include when it compiles; this also finds one in a header that
# only higher layers include.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
check() {
  local pattern=$1
  shift
  local found
  found=$(grep -rnE "#include \"($pattern)/" "$@")
  if [ -n "$found" ]; then
    echo "Includes of a higher layer in $*:" >&2
    sed 's/^/  /' <<<"$found" >&2
    status=1
  fi
}

above='controller|pages|invoice|routes'
check "service|$above" app/model app/enum app/utils app/helper
check "service/(fiscal|database|backend|printing|workbook)|$above" app/service/storage
check "service/(database|backend|printing|workbook)|$above" app/service/fiscal
check "service/(backend|printing|workbook)|$above" app/service/database
check "service/(printing|workbook)|$above" app/service/backend
check "service/workbook|$above" app/service/printing
check "$above" app/service/workbook
# Passes once the issuer and canceller take the store, the seller and the user as values.
check 'controller|pages|routes' app/invoice
check 'pages|routes' app/controller

# Every file of app/service/ sits in the folder of its layer: one beside them is built by no layer.
loose=$(find app/service -maxdepth 1 -type f)
if [ -n "$loose" ]; then
  echo "Files of app/service/ outside a layer's folder:" >&2
  sed 's/^/  /' <<<"$loose" >&2
  status=1
fi

# A quoted include is looked up beside the including file first, so one that climbs out of its
# folder reaches a file the include roots do not show.
found=$(grep -rnE '#[[:space:]]*include[[:space:]]*"([^"]*/)?\.\./' app)
if [ -n "$found" ]; then
  echo "Relative includes that climb out of their folder in app/:" >&2
  sed 's/^/  /' <<<"$found" >&2
  status=1
fi

# Within a layer, files include each other one way only.
python3 scripts/include-circles.py app || status=1
exit $status
