#!/usr/bin/env bash
# Runs every benchmark. A folder bench/NAME with scripts (*.sh) is measured by
# its scripts, which get the build folder and drive their own programs; in a
# folder without a script every program bench_* of the build runs on its own.
# Each prints its figures as "name: value" lines.
set -uo pipefail
bau=$(cd "${1:-build}" && pwd)
quelle=$(cd "$(dirname "$0")/.." && pwd)
for ordner in "$quelle"/bench/*/; do
  name=$(basename "$ordner")
  skripte=$(find "$ordner" -maxdepth 1 -name '*.sh' | sort)
  if [[ -n "$skripte" ]]; then
    for skript in $skripte; do
      echo "== $name/$(basename "$skript")"
      bash "$skript" "$bau" || echo "$name/$(basename "$skript") fehlgeschlagen"
    done
  else
    for programm in $(find "$bau/bench/$name" -maxdepth 1 -type f -executable -name 'bench_*' 2>/dev/null | sort); do
      echo "== $name/$(basename "$programm")"
      "$programm" || echo "$name/$(basename "$programm") fehlgeschlagen"
    done
  fi
done
