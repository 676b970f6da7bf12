#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a short while, starting from
# its regression files, FUZZ_JOBS targets at a time (default: one per core;
# each target runs on one core). Any crash fails the run.
set -euo pipefail
bau=${1:-build-san}
sekunden=${FUZZ_SEKUNDEN:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
quelle=$(cd "$(dirname "$0")/.." && pwd)
ziele=$(find "$bau/fuzz" -type f -executable -name 'fuzz_*' ! -name '*_regression' | sort)
[[ -n "$ziele" ]] || { echo "keine Fuzz-Ziele gebaut"; exit 1; }
protokolle=$(mktemp -d)
trap 'rm -rf "$protokolle"' EXIT

# One target: its output and exit status go to files named after it.
lauf() {
  local ziel=$1 name korpus status=0
  name=$(basename "$ziel")
  korpus=$(mktemp -d)
  [[ -d "$quelle/tests/fuzz-regression/$name" ]] && cp -r "$quelle/tests/fuzz-regression/$name/." "$korpus/"
  "$ziel" -max_total_time="$sekunden" -rss_limit_mb=4096 -max_len=65536 -print_final_stats=0 "$korpus" \
    > "$protokolle/$name.log" 2>&1 || status=$?
  echo "$status" > "$protokolle/$name.status"
  rm -rf "$korpus"
}
export -f lauf
export quelle sekunden protokolle
printf '%s\n' $ziele | xargs -P "$jobs" -I{} bash -c 'lauf "$1"' _ {}

n=0
fehler=0
for ziel in $ziele; do
  name=$(basename "$ziel")
  echo "== $name ($sekunden s)"
  status=$(cat "$protokolle/$name.status" 2>/dev/null || echo "kein Status")
  if [[ $status == 0 ]]; then
    tail -n 3 "$protokolle/$name.log"
    n=$((n + 1))
  else
    tail -n 60 "$protokolle/$name.log"
    echo "$name: Status $status"
    fehler=$((fehler + 1))
  fi
done
echo "fuzz: $n passed, $fehler failed"
[[ $fehler -eq 0 ]]
