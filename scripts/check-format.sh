#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of ours is not formatted with the project's .clang-format.
set -uo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find app host signer tests tools bench -name '*.cpp' -o -name '*.h')
fi
report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1)
if [ $? -ne 0 ]; then
  echo "Not formatted with .clang-format (run clang-format -i on them):" >&2
  grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: (error|warning)' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
  exit 1
fi
