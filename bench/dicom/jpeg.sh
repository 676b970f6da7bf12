#!/usr/bin/env bash
# The sample series of 400 slices of 512 x 512, uncompressed and as JPEG
# Lossless (first-order prediction, written by dcmcjpeg +e1), measured side by
# side with the files in the page cache, median of 3 rounds:
#   jpeg_vs_roh        ladeVolumen on the JPEG series / on the uncompressed one
#   dcm2niix_vs_jpeg   dcm2niix converting the JPEG series / ladeVolumen on it
#   jpeg_msamples_s    dekodiereJPEGLossless alone, one thread, megasamples/s
# The series are kept in BAU/bench/dicom/jpeg-daten for the next run.
set -euo pipefail
bau=$(cd "${1:-build}" && pwd)
command -v dcmcjpeg > /dev/null || { echo "dcmcjpeg fehlt (Paket dcmtk)"; exit 1; }
source "$(dirname "$0")/serie.sh"
serie "$bau/bench/dicom/jpeg-daten" "jpeg:dcmcjpeg +e1"
jpeg="$daten/jpeg"
hat_niix=0; command -v dcm2niix > /dev/null && hat_niix=1
for runde in 1 2 3; do
  "$messung" lade "$roh" | sed -n 's/^sekunden: //p' >> "$arbeit/roh"
  "$messung" lade "$jpeg" | sed -n 's/^sekunden: //p' >> "$arbeit/jpeg"
  "$messung" dekodiere "$jpeg" | sed -n 's/^msamples_s: //p' >> "$arbeit/msamples"
  if [[ $hat_niix == 1 ]]; then
    rm -rf "$arbeit/nii"; mkdir -p "$arbeit/nii"
    a=$(jetzt); dcm2niix -z n -b n -o "$arbeit/nii" -f vol "$jpeg" > /dev/null 2>&1; b=$(jetzt)
    awk -v a="$a" -v b="$b" 'BEGIN { print b - a }' >> "$arbeit/niix"
  fi
done
t_roh=$(median < "$arbeit/roh"); t_jpeg=$(median < "$arbeit/jpeg")
echo "roh_sekunden: $t_roh"
echo "jpeg_sekunden: $t_jpeg"
printf 'jpeg_vs_roh: %.3f\n' "$(awk -v x="$t_jpeg" -v y="$t_roh" 'BEGIN { print x / y }')"
if [[ $hat_niix == 1 ]]; then
  t_niix=$(median < "$arbeit/niix")
  echo "dcm2niix_jpeg_sekunden: $t_niix"
  printf 'dcm2niix_vs_jpeg: %.3f\n' "$(awk -v x="$t_niix" -v y="$t_jpeg" 'BEGIN { print x / y }')"
fi
echo "jpeg_msamples_s: $(median < "$arbeit/msamples")"
