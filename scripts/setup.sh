#!/usr/bin/env bash
# Installs every Debian package Bindle needs to build, test and benchmark, when it is missing.
set -euo pipefail

packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config git
  qt6-base-dev qt6-qpa-plugins libgl-dev libqt6svg6
  libplist-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth
  python3 python3-matplotlib time linux-perf valgrind
  libarchive-dev liblzma-dev libzstd-dev zlib1g-dev libbz2-dev libexpat1-dev
  dpkg-dev lintian binutils man-db mandoc bsdextrautils appstream desktop-file-utils shared-mime-info
  librsvg2-bin bash-completion zsh fish
  rsync stress-ng
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
