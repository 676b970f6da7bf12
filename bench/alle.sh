#!/usr/bin/env bash
# Runs every benchmark: the programs bench_* of the build and the scripts
# bench/*/*.sh (which receive the build folder). Each prints its figures as
# "name: value" lines.
set -uo pipefail
bau=$(cd "${1:-build}" && pwd)
quelle=$(cd "$(dirname "$0")/.." && pwd)
for programm in $(find "$bau/bench" -type f -executable -name 'bench_*' | sort); do
  echo "== $(basename "$programm")"
  "$programm" --benchmark_min_time=0.2 || echo "$(basename "$programm") fehlgeschlagen"
done
for skript in $(find "$quelle/bench" -mindepth 2 -name '*.sh' | sort); do
  echo "== $skript"
  bash "$skript" "$bau" || echo "$skript fehlgeschlagen"
done
