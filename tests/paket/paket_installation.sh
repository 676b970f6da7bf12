#!/usr/bin/env bash
# Installs the package the way a user does, with apt-get on a fresh Debian 12
# (a minimal debootstrap root, kept as a tar file between runs, unpacked into
# a tmpfs), and checks: apt brings every library the program needs from the
# package's Depends alone (recommended packages left out) and nothing for
# building; the installed program prints its version and help, and under
# Qt's offscreen platform loads a small sample and writes an image and a
# film; removing the package leaves none of its files behind.
#   paket_installation.sh PAKETORDNER BAUORDNER
# Needs root (chroot, mounts) and Debian's mirror; packages already in the
# host's apt cache are taken from there.
set -euo pipefail
ordner=$(realpath "$1")
bau=$(realpath "$2")
[[ $(id -u) -eq 0 ]] || { echo "übersprungen: braucht root für chroot"; exit 77; }
debs=("$ordner"/kavoskop_*_amd64.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "kein Paket in $ordner" >&2; exit 1; }
deb=${debs[0]}
name=$(basename "$deb")
version=$(dpkg-deb -f "$deb" Version)

ablage=${KAVOSKOP_WURZEL_ABLAGE:-/var/cache/kavoskop}
basis="$ablage/bookworm-minbase.tar"
archiv=/var/cache/apt/archives
wurzel=$(mktemp -d /var/tmp/kavoskop-wurzel.XXXXXX)
fehler=0
falsch() { echo "FALSCH: $*" >&2; fehler=1; }

aufraeumen() {
  for m in "$wurzel/proc" "$wurzel$archiv" "$wurzel"; do
    if mountpoint -q "$m"; then umount "$m"; fi
  done
  # Nothing of the host may still be mounted inside before it goes.
  if ! grep -q " $wurzel" /proc/mounts; then rm -rf --one-file-system "$wurzel"; fi
}
trap aufraeumen EXIT
mount -t tmpfs -o size=4g,mode=0755 kavoskop-wurzel "$wurzel"

if [[ -f "$basis" ]]; then
  tar -xf "$basis" -C "$wurzel"
else
  mkdir -p "$ablage"
  debootstrap --variant=minbase --cache-dir="$archiv" bookworm "$wurzel" http://deb.debian.org/debian \
    > "$ordner/debootstrap.log" 2>&1 || { tail -20 "$ordner/debootstrap.log" >&2; exit 1; }
  teil=$(mktemp "$basis.XXXXXX")
  tar -cf "$teil" -C "$wurzel" . && mv "$teil" "$basis"
fi
mount --bind "$archiv" "$wurzel$archiv"
mount -t proc proc "$wurzel/proc"
cp "$deb" "$wurzel/tmp/"

im() { chroot "$wurzel" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
apt=(apt-get -y -q --no-install-recommends -o DPkg::Options::=--force-unsafe-io)
im "${apt[@]}" update > "$ordner/apt.log" 2>&1 || { cat "$ordner/apt.log" >&2; exit 1; }
vorher=$(im dpkg-query -W -f '${Package}\n' | sort)
if ! im env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "/tmp/$name" >> "$ordner/apt.log" 2>&1; then
  tail -30 "$ordner/apt.log" >&2
  exit 1
fi
neu=$(comm -13 <(echo "$vorher") <(im dpkg-query -W -f '${Package}\n' | sort))
echo "apt-get hat $(wc -l <<< "$neu") Pakete installiert"
zumBauen=$(grep -E -- '-dev$|^(gcc|g\+\+|cpp|make|cmake|ninja-build|binutils)(-[0-9]+)?$' <<< "$neu" || true)
[[ -z "$zumBauen" ]] || falsch "Pakete zum Bauen installiert: $zumBauen"

[[ "$(im kavoskop --version)" == "Kavoskop $version" ]] || falsch "--version: $(im kavoskop --version)"
[[ "$(im kavoskop --hilfe)" == "$("$bau/kavoskop" --hilfe)" ]] || falsch "--hilfe weicht vom gebauten Programm ab"
fehlt=$(im ldd /usr/bin/kavoskop | grep 'not found' || true)
[[ -z "$fehlt" ]] || falsch "Bibliotheken fehlen: $fehlt"

# A whole run on the installed libraries: Qt's platform plugin, PNG, FFmpeg.
"$bau/tools/kavoskop_beispiel" --klein "$wurzel/tmp/beispiel" > /dev/null
lauf=$(im env QT_QPA_PLATFORM=offscreen HOME=/tmp kavoskop --oeffne /tmp/beispiel/dvt \
  --bild /tmp/ebenen.png --film /tmp/axial.mp4 --beenden 2> "$ordner/lauf.log") ||
  falsch "Lauf endet mit Fehler: $lauf $(cat "$ordner/lauf.log")"
grep -q '^Volumen ' <<< "$lauf" || falsch "Lauf ohne Volumen-Zeile: $lauf"
grep -q '^Bild: ' <<< "$lauf" || falsch "Lauf ohne Bild-Zeile: $lauf"
grep -q '^Film: ' <<< "$lauf" || falsch "Lauf ohne Film-Zeile: $lauf"
[[ "$(head -c 8 "$wurzel/tmp/ebenen.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] ||
  falsch "kein PNG geschrieben"
[[ -s "$wurzel/tmp/axial.mp4" ]] || falsch "kein Film geschrieben"

# Removing leaves nothing of the package behind (it has no configuration files).
im env DEBIAN_FRONTEND=noninteractive "${apt[@]}" remove kavoskop >> "$ordner/apt.log" 2>&1 ||
  falsch "apt-get remove"
status=$(im dpkg-query -W -f '${db:Status-Status}' kavoskop 2>/dev/null || true)
[[ -z "$status" || "$status" == not-installed ]] || falsch "nach dem Entfernen: Status $status"
while read -r pfad; do
  if [[ -e "$wurzel/${pfad#./}" ]]; then falsch "nach dem Entfernen noch da: $pfad"; fi
done < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}')
if [[ -e "$wurzel/usr/share/doc/kavoskop" ]]; then falsch "nach dem Entfernen noch da: /usr/share/doc/kavoskop"; fi

exit "$fehler"
