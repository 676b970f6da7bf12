#!/usr/bin/env bash
# Films side by side with the ffmpeg program (same frames, same codec
# settings, raw frames on tmpfs) and the turning film on Mesa's llvmpipe with
# 2 threads; "name: value" lines:
#   film_vs_ffmpeg, film_vs_ffmpeg_cpu, film_bilder_s, drehfilm_s_pro_bild,
#   drehfilm_vs_bild (a turning-film frame over an image of the same view)
set -euo pipefail
bau=$(cd "${1:-build}" && pwd)
programm="$bau/bench/film/film_messung"
[[ -x "$programm" ]] || { echo "film_messung fehlt in $bau"; exit 1; }
command -v ffmpeg > /dev/null || { echo "ffmpeg fehlt"; exit 1; }
arbeit=$(mktemp -d /dev/shm/kavoskop-film.XXXXXX)
trap 'rm -rf "$arbeit"' EXIT
QT_QPA_PLATFORM=offscreen "$programm" fahrt "$arbeit" 3
LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1200x24" "$programm" drehung "$arbeit"
