#!/usr/bin/env bash
# The sample series of 400 slices of 512 x 512, uncompressed, as JPEG 2000
# and as JPEG-LS (both lossless, written by gdcmconv --j2k and --jpegls),
# measured side by side with the files in the page cache, median of 3 rounds:
#   j2k_vs_gdcm    GDCM decompressing the JPEG 2000 series file by file
#                  (gdcmconv --raw, as many at once as there are cores)
#                  / ladeVolumen on that series
#   jpegls_vs_roh  ladeVolumen on the JPEG-LS series / on the uncompressed one
#   jpegls_charls_msamples_s   CharLS alone decoding the JPEG-LS streams
#                  (read into memory first) on one thread, megasamples per
#                  second of its CPU time
#   jpegls_grenze_vs_roh       CharLS alone decoding those streams on every
#                  core / ladeVolumen on the uncompressed series: the least
#                  jpegls_vs_roh any loader built on CharLS reaches here
# The series are kept in BAU/bench/dicom/j2k-daten for the next run.
set -euo pipefail
bau=$(cd "${1:-build}" && pwd)
command -v gdcmconv > /dev/null || { echo "gdcmconv fehlt (Paket libgdcm-tools)"; exit 1; }
source "$(dirname "$0")/serie.sh"
serie "$bau/bench/dicom/j2k-daten" "j2k:gdcmconv --j2k" "jpegls:gdcmconv --jpegls"
for runde in 1 2 3; do
  "$messung" lade "$roh" | sed -n 's/^sekunden: //p' >> "$arbeit/roh"
  "$messung" lade "$daten/j2k" | sed -n 's/^sekunden: //p' >> "$arbeit/j2k"
  "$messung" lade "$daten/jpegls" | sed -n 's/^sekunden: //p' >> "$arbeit/jpegls"
  "$messung" dekodiere-ls "$daten/jpegls" > "$arbeit/ls"
  sed -n 's/^charls_msamples_s: //p' "$arbeit/ls" >> "$arbeit/charls"
  sed -n 's/^charls_sekunden: //p' "$arbeit/ls" >> "$arbeit/charls.zeit"
  rm -rf "$arbeit/gdcm"; mkdir -p "$arbeit/gdcm"
  a=$(jetzt)
  (cd "$daten/j2k" && ls) | xargs -P "$(nproc)" -I{} gdcmconv --raw "$daten/j2k/{}" "$arbeit/gdcm/{}"
  b=$(jetzt)
  awk -v a="$a" -v b="$b" 'BEGIN { print b - a }' >> "$arbeit/gdcm.zeit"
done
t_roh=$(median < "$arbeit/roh"); t_j2k=$(median < "$arbeit/j2k"); t_jls=$(median < "$arbeit/jpegls")
t_gdcm=$(median < "$arbeit/gdcm.zeit")
charls=$(median < "$arbeit/charls"); t_charls=$(median < "$arbeit/charls.zeit")
echo "j2k_sekunden: $t_j2k"
echo "gdcm_j2k_sekunden: $t_gdcm"
printf 'j2k_vs_gdcm: %.3f\n' "$(awk -v x="$t_gdcm" -v y="$t_j2k" 'BEGIN { print x / y }')"
echo "jpegls_sekunden: $t_jls"
echo "roh_sekunden: $t_roh"
printf 'jpegls_vs_roh: %.3f\n' "$(awk -v x="$t_jls" -v y="$t_roh" 'BEGIN { print x / y }')"
echo "jpegls_charls_msamples_s: $charls"
echo "jpegls_charls_sekunden: $t_charls"
printf 'jpegls_grenze_vs_roh: %.3f\n' "$(awk -v x="$t_charls" -v y="$t_roh" 'BEGIN { print x / y }')"
