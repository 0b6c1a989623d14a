#!/usr/bin/env bash
# Installs the Debian packages TARN AMP needs to build, test and run.
# Idempotent: installs nothing when every package is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libgtest-dev
    libflac-dev libjack-jackd2-dev libasound2-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    xvfb xauth xdotool imagemagick
    lilv-utils liblilv-dev lv2-dev
    dpkg-dev file desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
