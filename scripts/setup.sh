#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing wexlet need.
# Idempotent: asks apt only for the packages that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libsqlite3-dev libicu-dev nlohmann-json3-dev libssl-dev zlib1g-dev libexpat1-dev
  libtesseract-dev tesseract-ocr-eng libleptonica-dev
  libpoppler-cpp-dev libheif-dev libcairo2-dev libfontconfig-dev fonts-liberation2
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-openpyxl
  clang libclang-rt-14-dev
  xvfb xauth x11-apps x11-utils xdotool imagemagick libheif-examples qpdf poppler-utils
  adwaita-icon-theme hicolor-icon-theme desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
