#!/usr/bin/env bash
# Loading 400 slices of 512 x 512 (16-bit) side by side with cat and dcm2niix,
# files in the page cache, median of 5 rounds:
#   laden_vs_cat             ladeVolumen time / cat of all files to /dev/null
#   dcm2niix_vs_laden        dcm2niix to uncompressed NIfTI on tmpfs / ladeVolumen time
#   laden_speicher_vs_voxel  peak resident memory of a load / voxel buffer bytes
set -euo pipefail
bau=$(cd "${1:-build}" && pwd)
programm="$bau/bench/dicom/bench_laden"
[[ -x "$programm" ]] || { echo "bench_laden fehlt in $bau"; exit 1; }
arbeit=$(mktemp -d /dev/shm/kavoskop-laden.XXXXXX)
trap 'rm -rf "$arbeit"' EXIT
"$programm" schreibe "$arbeit/serie"
cat "$arbeit"/serie/* > /dev/null  # into the page cache

jetzt() { date +%s.%N; }
median() { sort -g | sed -n 3p; }
: > "$arbeit/cat"; : > "$arbeit/laden"; : > "$arbeit/niix"; : > "$arbeit/speicher"
hat_niix=0; command -v dcm2niix > /dev/null && hat_niix=1
for runde in 1 2 3 4 5; do
  a=$(jetzt); cat "$arbeit"/serie/* > /dev/null; b=$(jetzt)
  awk -v a="$a" -v b="$b" 'BEGIN { print b - a }' >> "$arbeit/cat"
  ausgabe=$("$programm" lade "$arbeit/serie")
  echo "$ausgabe" | sed -n 's/^sekunden: //p' >> "$arbeit/laden"
  echo "$ausgabe" | sed -n 's/^speicher_vs_voxel: //p' >> "$arbeit/speicher"
  if [[ $hat_niix == 1 ]]; then
    rm -rf "$arbeit/nii"; mkdir -p "$arbeit/nii"
    a=$(jetzt); dcm2niix -z n -b n -o "$arbeit/nii" -f vol "$arbeit/serie" > /dev/null 2>&1; b=$(jetzt)
    awk -v a="$a" -v b="$b" 'BEGIN { print b - a }' >> "$arbeit/niix"
  fi
done
t_cat=$(median < "$arbeit/cat"); t_laden=$(median < "$arbeit/laden"); speicher=$(median < "$arbeit/speicher")
echo "cat_sekunden: $t_cat"
echo "laden_sekunden: $t_laden"
printf 'laden_vs_cat: %.3f\n' "$(awk -v x="$t_laden" -v y="$t_cat" 'BEGIN { print x / y }')"
if [[ $hat_niix == 1 ]]; then
  t_niix=$(median < "$arbeit/niix")
  echo "dcm2niix_sekunden: $t_niix"
  printf 'dcm2niix_vs_laden: %.3f\n' "$(awk -v x="$t_niix" -v y="$t_laden" 'BEGIN { print x / y }')"
fi
echo "laden_speicher_vs_voxel: $speicher"
