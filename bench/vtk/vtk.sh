#!/usr/bin/env bash
# The 2000 x 2000 3-D images of the sample beside VTK (Debian's python3-vtk9)
# on Mesa's llvmpipe with 2 threads under a virtual display; "name: value"
# lines: bild3d_2000_vs_vtk_cpu, bild3d_2000_vs_vtk_poly, mip_2000_vs_vtk_gpu.
set -euo pipefail
bau=$(cd "${1:-build}" && pwd)
programm="$bau/bench/vtk/vtk_messung"
[[ -x "$programm" ]] || { echo "vtk_messung fehlt in $bau"; exit 1; }
arbeit=$(mktemp -d /dev/shm/kavoskop-vtk.XXXXXX)
trap 'rm -rf "$arbeit"' EXIT
LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1200x24" "$programm" "$arbeit"
