#!/usr/bin/env bash
# The GPU renderer on Mesa's llvmpipe with 2 threads under a virtual display:
# reference times of a window frame, the 3-D image and the plane row (GPU
# and CPU), one "name: value" line each.
set -euo pipefail
bau=$(cd "${1:-build}" && pwd)
programm="$bau/bench/gpu/gpu_messung"
[[ -x "$programm" ]] || { echo "gpu_messung fehlt in $bau"; exit 1; }
LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1200x24" "$programm"
