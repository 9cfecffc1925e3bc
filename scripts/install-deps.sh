#!/usr/bin/env bash
# Installs, non-interactively, whatever of the build and test dependencies this
# Debian 12 machine is missing. Safe to run again: present packages are skipped.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libssl-dev openssl libpcre2-dev libutf8proc-dev zlib1g-dev
  libcurl4-openssl-dev curl libboost1.81-dev
  tzdata jq
  python3-aiosmtpd
  clang libclang-rt-14-dev
  python3-pil fonts-dejavu-core sox libsox-fmt-all vorbis-tools lame
  chromium
  qt6-base-dev xvfb xauth xxd iproute2 nftables
  libminiupnpc-dev miniupnpc miniupnpd-nftables
)
EXTRA_PACKAGES=("$@")

missing=()
for p in "${PACKAGES[@]}" "${EXTRA_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node for the end-to-end clients (npm `ws`); only when no node is installed,
# so a node from another source is left alone.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
