#!/usr/bin/env bash
# Runs the stages of `make test` one after another (each is the make target
# test-NAME) and prints the wall time of each and their total at the end, also
# when a stage fails; the first failing stage ends the run. With -o FILE the
# same table is written to FILE, rewritten after every stage so that an
# interrupted run leaves the times of the stages it finished.
#   stufen.sh [-o FILE] NAME...
set -uo pipefail
make=${MAKE:-make}
datei=
if [[ ${1-} == -o ]]; then
  datei=$2
  shift 2
  mkdir -p "$(dirname "$datei")"
fi
zeiten=()
gesamt=0
ergebnis=0

tabelle() {
  echo "Dauer der Stufen:"
  printf '  %s\n' "${zeiten[@]}"
  printf '  %-10s %5d s (%d min %02d s)\n' gesamt "$gesamt" $((gesamt / 60)) $((gesamt % 60))
}

for stufe in "$@"; do
  beginn=$(date +%s)
  "$make" --no-print-directory "test-$stufe"
  ergebnis=$?
  dauer=$(($(date +%s) - beginn))
  gesamt=$((gesamt + dauer))
  zeiten+=("$(printf '%-10s %5d s' "$stufe" "$dauer")$([[ $ergebnis -ne 0 ]] && echo '  (fehlgeschlagen)')")
  [[ -z $datei ]] || tabelle >"$datei"
  [[ $ergebnis -eq 0 ]] || break
done
echo
tabelle
exit "$ergebnis"
