#!/usr/bin/env bash
# Loading 400 slices of 512 x 512 (16-bit) side by side with cat and dcm2niix,
# files in the page cache, median of 5 rounds:
#   laden_vs_cat             ladeVolumen time / cat of all files to /dev/null
#   dcm2niix_vs_laden        dcm2niix to uncompressed NIfTI on tmpfs / ladeVolumen time
#   laden_speicher_vs_voxel  peak resident memory of a load / voxel buffer bytes
# The *_cpu figures compare processor time (user + system) instead of wall
# time; on a machine shared with other work they are the steadier ones.
set -euo pipefail
bau=$(cd "${1:-build}" && pwd)
programm="$bau/bench/dicom/bench_laden"
[[ -x "$programm" ]] || { echo "bench_laden fehlt in $bau"; exit 1; }
arbeit=$(mktemp -d /dev/shm/kavoskop-laden.XXXXXX)
trap 'rm -rf "$arbeit"' EXIT
"$programm" schreibe "$arbeit/serie"
cat "$arbeit"/serie/* > /dev/null  # into the page cache

hat_niix=0; command -v dcm2niix > /dev/null && hat_niix=1
# miss NAME BEFEHL...: wall time (date) and processor time (/usr/bin/time) of one run
miss() {
  local name=$1; shift
  local a b
  a=$(date +%s.%N)
  /usr/bin/time -f "%U %S" -o "$arbeit/zeit" "$@" > "$arbeit/ausgabe" 2> /dev/null
  b=$(date +%s.%N)
  awk -v a="$a" -v b="$b" 'BEGIN { print b - a }' >> "$arbeit/$name.wand"
  awk '{ print $1 + $2 }' "$arbeit/zeit" >> "$arbeit/$name.cpu"
}
for runde in 1 2 3 4 5; do
  miss cat sh -c 'cat "$0"/* > /dev/null' "$arbeit/serie"
  miss laden "$programm" lade "$arbeit/serie"
  sed -n 's/^speicher_vs_voxel: //p' "$arbeit/ausgabe" >> "$arbeit/speicher"
  if [[ $hat_niix == 1 ]]; then
    rm -rf "$arbeit/nii"; mkdir -p "$arbeit/nii"
    miss niix dcm2niix -z n -b n -o "$arbeit/nii" -f vol "$arbeit/serie"
  fi
done
median() { sort -g "$1" | sed -n 3p; }
quote() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%.3f\n", x / y }'; }
echo "cat_sekunden: $(median "$arbeit/cat.wand")"
echo "laden_sekunden: $(median "$arbeit/laden.wand")"
echo "laden_vs_cat: $(quote "$(median "$arbeit/laden.wand")" "$(median "$arbeit/cat.wand")")"
echo "laden_vs_cat_cpu: $(quote "$(median "$arbeit/laden.cpu")" "$(median "$arbeit/cat.cpu")")"
if [[ $hat_niix == 1 ]]; then
  echo "dcm2niix_sekunden: $(median "$arbeit/niix.wand")"
  echo "dcm2niix_vs_laden: $(quote "$(median "$arbeit/niix.wand")" "$(median "$arbeit/laden.wand")")"
  echo "dcm2niix_vs_laden_cpu: $(quote "$(median "$arbeit/niix.cpu")" "$(median "$arbeit/laden.cpu")")"
fi
echo "laden_speicher_vs_voxel: $(median "$arbeit/speicher")"
