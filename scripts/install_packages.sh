#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are not there yet.
# Sourced by setup.sh and sanitize.sh; runs apt-get only when something is missing.
set -euo pipefail

install_missing_packages() {
  local list missing=() pkg
  list="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/packages.txt"
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$list"

  if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    local sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

install_missing_packages
