#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time each.
# usage: fuzz.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
build=$1
secs=${2:-30}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t targets < <(find "$build" -type f -name 'fuzz_*' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built"
  exit 0
fi
for t in "${targets[@]}"; do
  stem=$(basename "$t"); stem=${stem#fuzz_}
  corpus="$work/$stem"; mkdir -p "$corpus"
  # Seeds live in <module>/fuzz/corpus/<stem>/ and are copied, so runs never write to the tree.
  while IFS= read -r seeds; do cp -r "$seeds"/. "$corpus"/; done < <(find "$src" -path "$src/build*" -prune -o -type d -path "*/fuzz/corpus/$stem" -print)
  echo "fuzz: $stem for ${secs}s"
  "$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$corpus" >"$work/$stem.log" 2>&1 || {
    tail -n 60 "$work/$stem.log"; echo "fuzz: $stem FAILED"; exit 1; }
  grep -E '^(#[0-9]+\s+DONE|Done)' "$work/$stem.log" | tail -n 1 || true
done
echo "fuzz: ${#targets[@]} targets ran clean"
