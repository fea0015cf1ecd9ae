#!/usr/bin/env bash
# Installs the Debian packages the demo and its tests need, only those missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config clang-format
  libopenmesh-dev libsoil-dev freeglut3-dev libglew-dev libsuitesparse-dev libopenblas0-pthread
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev
  xvfb xauth libgl1-mesa-dri xdotool x11-apps imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
