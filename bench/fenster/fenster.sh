#!/usr/bin/env bash
# The window opened on the sample folder (320 x 320 x 240 voxels) on Mesa's
# llvmpipe with 2 threads under a virtual display, median of 3 rounds:
#   fenster_erstes_bild_s         process start to the first complete frame
#                                 of the loaded volume (fenster_messung)
#   fenster_erstes_bild_vs_laden  that over `kavoskop --oeffne ORDNER
#                                 --beenden` on the same display (load, GPU
#                                 upload, report, end)
#   fenster_groesste_stockung_ms  longest stall of the window's event loop
#                                 during that first load (from the shown
#                                 window's opening of the folder to the
#                                 full-quality frame)
set -euo pipefail
bau=$(cd "${1:-build}" && pwd)
messung="$bau/bench/fenster/fenster_messung"
programm="$bau/kavoskop"
beispiel="$bau/tools/kavoskop_beispiel"
for p in "$messung" "$programm" "$beispiel"; do [[ -x "$p" ]] || { echo "$(basename "$p") fehlt in $bau"; exit 1; }; done
arbeit=$(mktemp -d /dev/shm/kavoskop-fenster.XXXXXX)
trap 'rm -rf "$arbeit"' EXIT
"$beispiel" "$arbeit/beispiel" > /dev/null
cat "$arbeit"/beispiel/dvt/* > /dev/null  # into the page cache

LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1200x24" bash -c '
  set -euo pipefail
  for runde in 1 2 3; do
    "$1" "$3" >> "$4/fenster.txt"
    a=$(date +%s.%N)
    "$2" --oeffne "$3" --beenden > /dev/null
    b=$(date +%s.%N)
    awk -v a="$a" -v b="$b" "BEGIN { print b - a }" >> "$4/laden.txt"
  done' _ "$messung" "$programm" "$arbeit/beispiel/dvt" "$arbeit"

median() { sort -g | sed -n 2p; }
bild=$(sed -n 's/^fenster_erstes_bild_s: //p' "$arbeit/fenster.txt" | median)
stockung=$(sed -n 's/^fenster_groesste_stockung_ms: //p' "$arbeit/fenster.txt" | median)
laden=$(median < "$arbeit/laden.txt")
echo "fenster_beenden_s: $laden"
echo "fenster_erstes_bild_s: $bild"
echo "fenster_erstes_bild_vs_laden: $(awk -v x="$bild" -v y="$laden" 'BEGIN { printf "%.3f\n", x / y }')"
echo "fenster_groesste_stockung_ms: $stockung"
