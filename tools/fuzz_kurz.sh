#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a short while, starting from
# its regression files. Any crash fails the run.
set -euo pipefail
bau=${1:-build-fuzz}
sekunden=${FUZZ_SEKUNDEN:-20}
quelle=$(cd "$(dirname "$0")/.." && pwd)
ziele=$(find "$bau/fuzz" -type f -executable -name 'fuzz_*' | sort)
[[ -n "$ziele" ]] || { echo "keine Fuzz-Ziele gebaut"; exit 1; }
n=0
for ziel in $ziele; do
  name=$(basename "$ziel")
  korpus=$(mktemp -d)
  [[ -d "$quelle/tests/fuzz-regression/$name" ]] && cp -r "$quelle/tests/fuzz-regression/$name/." "$korpus/"
  echo "== $name ($sekunden s)"
  "$ziel" -max_total_time="$sekunden" -rss_limit_mb=4096 -max_len=65536 -print_final_stats=0 "$korpus" 2>&1 | tail -n 3
  rm -rf "$korpus"
  n=$((n + 1))
done
echo "fuzz: $n passed, 0 failed"
