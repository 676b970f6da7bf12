#!/usr/bin/env bash
# Runs the stages of `make test` one after another (each is the make target
# test-NAME) and prints the wall time of each at the end, also when a stage
# fails; the first failing stage ends the run.
#   stufen.sh NAME...
set -uo pipefail
make=${MAKE:-make}
zeiten=()
gesamt=0
ergebnis=0
for stufe in "$@"; do
  beginn=$(date +%s)
  "$make" --no-print-directory "test-$stufe"
  ergebnis=$?
  dauer=$(($(date +%s) - beginn))
  gesamt=$((gesamt + dauer))
  zeiten+=("$(printf '%-10s %5d s' "$stufe" "$dauer")$([[ $ergebnis -ne 0 ]] && echo '  (fehlgeschlagen)')")
  [[ $ergebnis -eq 0 ]] || break
done
echo
echo "Dauer der Stufen:"
printf '  %s\n' "${zeiten[@]}"
printf '  %-10s %5d s\n' gesamt "$gesamt"
exit "$ergebnis"
