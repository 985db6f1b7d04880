#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, if missing,
# and any further packages named as arguments (scripts/bench.sh adds its own).
set -euo pipefail

packages=(cmake make g++ pkg-config libcrypto++-dev libgtest-dev libbenchmark-dev libssl-dev
          python3 python3-cryptography binutils patchelf chrpath "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
