#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing.
set -euo pipefail
. "$(dirname "$0")/support/script_arguments.sh"
take_arguments "Usage: install-deps.sh
Installs the Debian packages the build, the program and the tests need, when any is missing (with
sudo unless run as root). ./run and ./test run it first." "none" -- "$@"

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev libgl1-mesa-dri libegl1 libgl-dev libegl-dev
  libtinyxml-dev zlib1g-dev libsqlite3-dev libluajit-5.1-dev protobuf-compiler libprotobuf-dev
  libpng-dev libjpeg62-turbo-dev libopenjp2-7-dev libogg-dev libvorbis-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libfreetype-dev fonts-dejavu-core libbox2d-dev
  clang lld clang-format-14
  xvfb
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
