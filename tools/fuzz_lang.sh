#!/usr/bin/env bash
# Longer fuzzing on demand: runs every libFuzzer target of a fuzz build for
# FUZZ_MINUTEN minutes (default 10) each, starting from its regression files.
# Every crash, leak, timeout or out-of-memory input found is kept as a new
# regression file in tests/fuzz-regression/<target>/ (the regression tests
# replay it from then on); the run ends with status 1 when any was found.
set -euo pipefail
bau=${1:-build-san}
minuten=${FUZZ_MINUTEN:-10}
sekunden=$((minuten * 60))
quelle=$(cd "$(dirname "$0")/.." && pwd)
ziele=$(find "$bau/fuzz" -type f -executable -name 'fuzz_*' ! -name '*_regression' | sort)
[[ -n "$ziele" ]] || { echo "keine Fuzz-Ziele gebaut"; exit 1; }
gefunden=0
for ziel in $ziele; do
  name=$(basename "$ziel")
  regression="$quelle/tests/fuzz-regression/$name"
  korpus=$(mktemp -d)
  funde=$(mktemp -d)
  [[ -d "$regression" ]] && cp -r "$regression/." "$korpus/"
  echo "== $name ($minuten min)"
  # libFuzzer stops at the first finding; the rest of the time goes on
  # looking from the grown corpus.
  ende=$((SECONDS + sekunden))
  while (( SECONDS < ende )); do
    rest=$((ende - SECONDS))
    if "$ziel" -max_total_time="$rest" -rss_limit_mb=4096 -max_len=65536 -timeout=30 \
         -print_final_stats=0 -artifact_prefix="$funde/" "$korpus" > "$funde/log" 2>&1; then
      break
    fi
    tail -n 5 "$funde/log"
    neu=0
    for fund in "$funde"/crash-* "$funde"/leak-* "$funde"/timeout-* "$funde"/oom-* "$funde"/slow-unit-*; do
      [[ -f "$fund" ]] || continue
      mkdir -p "$regression"
      ziel_datei="$regression/$(basename "$fund")"
      mv "$fund" "$ziel_datei"
      echo "neue Regressionsdatei: ${ziel_datei#$quelle/}"
      gefunden=$((gefunden + 1))
      neu=1
    done
    (( neu )) || { echo "$name endete ohne Fund mit Fehler"; gefunden=$((gefunden + 1)); break; }
  done
  rm -rf "$korpus" "$funde"
done
if (( gefunden > 0 )); then
  echo "fuzz-lang: $gefunden Funde"
  exit 1
fi
echo "fuzz-lang: keine Funde"
