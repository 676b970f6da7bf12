#!/usr/bin/env bash
# Installs the Debian packages of tools/pakete.txt that are missing.
# Idempotent: with everything present it only asks dpkg and returns.
set -euo pipefail
liste="$(dirname "$0")/pakete.txt"
fehlend=()
while read -r paket; do
  [[ -z "$paket" || "$paket" == \#* ]] && continue
  status=$(dpkg-query -W -f='${Status}' "$paket" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || fehlend+=("$paket")
done < "$liste"
[[ ${#fehlend[@]} -eq 0 ]] && exit 0

als_root=()
[[ $(id -u) -eq 0 ]] || als_root=(sudo)
echo "Installiere: ${fehlend[*]}"
export DEBIAN_FRONTEND=noninteractive
"${als_root[@]}" apt-get update -qq
"${als_root[@]}" apt-get install -y -qq --no-install-recommends "${fehlend[@]}"
