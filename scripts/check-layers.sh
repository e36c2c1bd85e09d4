#!/usr/bin/env bash
# Fails, naming each include, when a file of app/ includes a layer above its own (architecture.md).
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

check 'service|controller|pages|invoice|routes' app/model app/enum app/utils app/helper
check 'controller|pages|invoice|routes' app/service
# Passes once the issuer and canceller take the store, the seller and the user as values.
check 'controller|pages|routes' app/invoice
check 'pages|routes' app/controller
exit $status
