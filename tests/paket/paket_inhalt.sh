#!/usr/bin/env bash
# Builds the Debian package with CPack from the build folder and checks it:
# file name and control fields, the exact list of files with owners and
# modes, no maintainer scripts, a stripped program, dependencies computed
# from the program's libraries, the manual page against "kavoskop --hilfe",
# the menu entry, and lintian without errors.
#   paket_inhalt.sh BAUORDNER ZIELORDNER
# The package stays in ZIELORDNER for the installation test.
set -euo pipefail
bau=$1
ziel=$2
fehler=0
falsch() { echo "FALSCH: $*" >&2; fehler=1; }

rm -rf "$ziel"
mkdir -p "$ziel"
cpack --config "$bau/CPackConfig.cmake" -G DEB -B "$ziel" > "$ziel/cpack.log" 2>&1 ||
  { cat "$ziel/cpack.log" >&2; exit 1; }

# The version of the package is the one the program prints.
version=$("$bau/kavoskop" --version | sed -n 's/^Kavoskop \([0-9][0-9.]*\)$/\1/p')
[[ -n "$version" ]] || { echo "kavoskop --version: keine Version" >&2; exit 1; }
deb="$ziel/kavoskop_${version}_amd64.deb"
[[ -f "$deb" ]] || { echo "fehlt: $deb; da sind: $(ls "$ziel")" >&2; exit 1; }

feld() { dpkg-deb -f "$deb" "$1"; }
[[ "$(feld Package)" == kavoskop ]] || falsch "Package: $(feld Package)"
[[ "$(feld Version)" == "$version" ]] || falsch "Version: $(feld Version)"
[[ "$(feld Architecture)" == amd64 ]] || falsch "Architecture: $(feld Architecture)"
[[ "$(feld Section)" =~ ^(science|graphics)$ ]] || falsch "Section: $(feld Section)"
[[ "$(feld Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || falsch "Maintainer: $(feld Maintainer)"
# Qt's German dialog texts come along unless recommended packages are refused.
[[ "$(feld Recommends)" == qt6-translations-l10n ]] || falsch "Recommends: $(feld Recommends)"
beschreibung=$(feld Description)
grep -q 'Kavoskop prepares dental' <<< "$beschreibung" || falsch "Beschreibung ohne englischen Absatz"
grep -q 'Kavoskop bereitet DVT' <<< "$beschreibung" || falsch "Beschreibung ohne deutschen Absatz"

# Depends: exactly the packages that own the libraries the program needs
# (as the host's dpkg database names them), and nothing for building.
abhaengig=$(feld Depends)
declare -A verlangt=()
dpkg-deb -x "$deb" "$ziel/wurzel"
programm="$ziel/wurzel/usr/bin/kavoskop"
for so in $(readelf -d "$programm" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  pfad=$(ldconfig -p | awk -v so="$so" '$1 == so && /x86-64/ && !n++ {print $NF}')
  [[ -n "$pfad" ]] || { falsch "Bibliothek $so nicht gefunden"; continue; }
  # dpkg's database may name the file under /lib or under /usr/lib.
  paket=$(dpkg -S "$pfad" 2>/dev/null || dpkg -S "$(readlink -f "$pfad")")
  paket=${paket%%:*}
  verlangt[$paket]=1
done
[[ ${#verlangt[@]} -gt 5 ]] || falsch "zu wenige Bibliotheken gefunden: ${!verlangt[*]}"
declare -A genannt=()
for paket in $(tr ',' '\n' <<< "$abhaengig" | sed 's/[(|].*//; s/ //g'); do
  genannt[$paket]=1
  [[ -n "${verlangt[$paket]:-}" ]] || falsch "Depends nennt $paket, das keine Bibliothek des Programms liefert"
  [[ "$paket" != *-dev ]] || falsch "Depends nennt ein Paket zum Bauen: $paket"
done
for paket in "${!verlangt[@]}"; do
  [[ -n "${genannt[$paket]:-}" ]] || falsch "Depends ohne $paket: $abhaengig"
done

# The files, their owners and modes; nothing else (no test or tool programs).
erwartet="-rwxr-xr-x root/root ./usr/bin/kavoskop
-rw-r--r-- root/root ./usr/share/applications/kavoskop.desktop
-rw-r--r-- root/root ./usr/share/doc/kavoskop/README.md
-rw-r--r-- root/root ./usr/share/doc/kavoskop/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/kavoskop/copyright"
for g in 16 24 32 48 64 128 256 512; do
  erwartet+=$'\n'"-rw-r--r-- root/root ./usr/share/icons/hicolor/${g}x${g}/apps/kavoskop.png"
done
erwartet+=$'\n'"-rw-r--r-- root/root ./usr/share/man/man1/kavoskop.1.gz"
erwartet+=$'\n'"-rw-r--r-- root/root ./usr/share/mime/packages/kavoskop-ply.xml"
dateien=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
[[ "$dateien" == "$(sort <<< "$erwartet")" ]] ||
  falsch "Dateien im Paket:"$'\n'"$(diff <(sort <<< "$erwartet") <(echo "$dateien") || true)"
verzeichnisse=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')
[[ -z "$verzeichnisse" ]] || falsch "Verzeichnisse mit anderen Rechten: $verzeichnisse"

# The post-install work is done by the triggers of the desktop, MIME, icon
# and manual databases: no maintainer scripts of our own.
steuer=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[[ "$steuer" == "control md5sums " ]] || falsch "Steuerdateien: $steuer"

if readelf -S "$programm" | grep -q '\.debug_info'; then falsch "das Programm ist nicht gestrippt"; fi
"$programm" --version | grep -qx "Kavoskop $version" || falsch "das Programm im Paket nennt eine andere Version"

# The manual page: the header carries the version, man renders it without a
# warning, its name line reads for the whatis database, and every switch line
# of "--hilfe" stands in it with its meaning.
seite="$ziel/wurzel/usr/share/man/man1/kavoskop.1.gz"
zcat "$seite" | sed -n 1p | grep -q "\"Kavoskop $version\"" || falsch "Handbuchseite: Kopf ohne Version"
text=$(MANWIDTH=250 LC_ALL=C.UTF-8 man --warnings -E UTF-8 --nh --nj -l "$seite" 2> "$ziel/man.log")
[[ ! -s "$ziel/man.log" ]] || falsch "man warnt: $(cat "$ziel/man.log")"
lexgrog "$seite" | grep -q 'kavoskop - DVT-Aufnahmen' || falsch "Handbuchseite: $(lexgrog "$seite")"
zeilen=0
while IFS= read -r zeile; do
  marke=$(sed -E 's/^  (-[^ ].*[^ ])  +[^ ].*$/\1/' <<< "$zeile")
  bedeutung=$(sed -E 's/^  -[^ ].*[^ ]  +([^ ].*)$/\1/' <<< "$zeile")
  grep -qF -- "$marke" <<< "$text" || falsch "Handbuchseite ohne „$marke“"
  grep -qF -- "$bedeutung" <<< "$text" || falsch "Handbuchseite ohne „$bedeutung“"
  zeilen=$((zeilen + 1))
done < <("$programm" --hilfe | grep -E '^  -')
[[ $zeilen -gt 20 ]] || falsch "nur $zeilen Schalterzeilen in --hilfe"

desktop-file-validate "$ziel/wurzel/usr/share/applications/kavoskop.desktop" ||
  falsch "desktop-file-validate"

# lintian's errors fail the test; its warnings are printed.
lintian --fail-on error --tag-display-limit 0 "$deb" > "$ziel/lintian.log" 2>&1 ||
  falsch "lintian: $(cat "$ziel/lintian.log")"
cat "$ziel/lintian.log"

exit "$fehler"
