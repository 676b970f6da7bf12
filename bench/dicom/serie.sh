# Sourced by jpeg.sh and j2k.sh after `bau` is set: the sample series of 400
# slices of 512 x 512, uncompressed in $daten/beispiel/dvt, and each encoding
# asked for in $daten/NAME, made once and kept for the next run; all of it is
# read into the page cache, and a scratch folder, `jetzt` and `median` (of 3)
# are set up.
#   serie DATEN NAME:BEFEHL...   BEFEHL gets the source and target file
messung="$bau/bench/dicom/jpeg_messung"
beispiel="$bau/tools/kavoskop_beispiel"
for p in "$messung" "$beispiel"; do
  [[ -x "$p" ]] || { echo "$(basename "$p") fehlt in $bau"; exit 1; }
done

serie() {
  daten=$1; shift
  if [[ ! -f "$daten/fertig" ]]; then
    rm -rf "$daten"
    "$beispiel" "$daten/beispiel" --groesse 512,512,400 --voxel 0.2 --ohne-scan > /dev/null
    local art name befehl
    for art in "$@"; do
      name=${art%%:*}; befehl=${art#*:}
      mkdir -p "$daten/$name"
      (cd "$daten/beispiel/dvt" && ls) |
        xargs -P "$(nproc)" -I{} $befehl "$daten/beispiel/dvt/{}" "$daten/$name/{}"
    done
    touch "$daten/fertig"
  fi
  roh="$daten/beispiel/dvt"
  cat "$roh"/* > /dev/null
  for art in "$@"; do cat "$daten/${art%%:*}"/* > /dev/null; done
}

arbeit=$(mktemp -d /dev/shm/kavoskop-serie.XXXXXX)
trap 'rm -rf "$arbeit"' EXIT
jetzt() { date +%s.%N; }
median() { sort -g | sed -n 2p; }
