#!/usr/bin/env bash
# The interactive views on Mesa's llvmpipe with 2 threads under a virtual
# display: drag-to-frame time of the GPU view, frames for a burst of drag
# events, and paging 50 slices in the CPU plane view ("name: value" lines).
set -euo pipefail
bau=$(cd "${1:-build}" && pwd)
programm="$bau/bench/ansicht/ansicht_messung"
[[ -x "$programm" ]] || { echo "ansicht_messung fehlt in $bau"; exit 1; }
LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1200x24" "$programm"
