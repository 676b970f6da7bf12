#!/usr/bin/env bash
# Installs the built program into a fresh folder and checks what the desktop
# needs: the program, a .desktop file that desktop-file-validate accepts and
# that hands paths over (%F) for folders, DICOM, STL and PLY files, and the
# icon in the hicolor theme at several sizes.
set -euo pipefail
bau="$1"
ziel="$(mktemp -d "${TMPDIR:-/tmp}/kavoskop-installation.XXXXXX")"
trap 'rm -rf "$ziel"' EXIT

cmake --install "$bau" --prefix "$ziel" > /dev/null
test -x "$ziel/bin/kavoskop" || { echo "bin/kavoskop fehlt"; exit 1; }
desktop="$ziel/share/applications/kavoskop.desktop"
desktop-file-validate "$desktop"
for schluessel in 'Exec=kavoskop %F' 'Icon=kavoskop' 'Name=Kavoskop'; do
  grep -qxF "$schluessel" "$desktop" || { echo "$schluessel fehlt"; exit 1; }
done
mime=$(sed -n 's/^MimeType=//p' "$desktop")
for typ in inode/directory application/dicom model/stl model/x-ply; do
  [[ ";$mime" == *";$typ;"* ]] || { echo "MIME-Typ $typ fehlt"; exit 1; }
done
for n in 16 32 48 64 128 256; do
  bild="$ziel/share/icons/hicolor/${n}x${n}/apps/kavoskop.png"
  test -s "$bild" || { echo "$bild fehlt"; exit 1; }
  # The PNG header's width must be the folder's size.
  breite=$(od -An -tu1 -j16 -N4 "$bild" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  [[ "$breite" == "$n" ]] || { echo "$bild ist $breite Pixel breit"; exit 1; }
done
test -s "$ziel/share/mime/packages/kavoskop-ply.xml"
echo "Installation vollständig"
