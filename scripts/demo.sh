#!/usr/bin/env bash
# Runs the smallest real job the project can do so far, on defaults made in a scratch root.
set -euo pipefail
build=${1:-build}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export KTW_ROOT="$root"
demo=$(find "$build" -type f -name 'ktw-demo' -perm -u+x | head -n 1)
if [ -z "$demo" ]; then
  echo "demo: the demo program is not built yet"
  exit 1
fi
"$demo"
