#!/usr/bin/env bash
# Installs Pickwell's dependencies from Debian's packages: what building and
# running the program need, and with --tests also what the tests, benchmarks,
# sanitizer and fuzz builds need (GoogleTest, Google Benchmark, clang, lld),
# clang-format, which scripts/format.sh runs, and ccache, which every build uses
# when it is installed.
# Idempotent: when everything is already installed it only checks and returns.
#   --windows  the Windows cross-build instead: mingw-w64 with posix threads,
#              wine64 and the tools the dependency recipe needs; wine32 only
#              where the kernel runs 32-bit programs.
set -euo pipefail

usage() { echo "usage: $0 [--tests | --windows]" >&2; exit 2; }
with_tests=0
for arg in "$@"; do
  case "$arg" in
    --tests) with_tests=1 ;;
    --windows) ;;  # handled below
    *) usage ;;
  esac
done

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev libglew-dev libglm-dev
  liblua5.3-dev lua5.3 lua-socket lua-socket-dev lua-sec lua-sec-dev
  libssl-dev libpng-dev libjpeg-dev zlib1g-dev libx11-dev libxext-dev libxtst-dev
  libxcb1-dev libxcb-shm0-dev
  libfreetype-dev fonts-dejavu-core unicode-data
  libgl-dev libgl1-mesa-dev libgl1-mesa-dri libglx-mesa0
  xvfb xauth
)
TEST_PACKAGES=(
  git python3 mesa-utils x11-utils xdotool imagemagick
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev lld clang-format
  ccache
)
if [ "$with_tests" -eq 1 ]; then PACKAGES+=("${TEST_PACKAGES[@]}"); fi

if [ "${1:-}" = "--windows" ]; then
  PACKAGES=(
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    mingw-w64-tools libz-mingw-w64-dev wine64 xvfb xauth
    cmake ninja-build pkg-config make perl xz-utils bc libglm-dev debian-archive-keyring
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
if [ "${1:-}" = "--windows" ] && /lib/ld-linux.so.2 --version > /dev/null 2>&1 \
    && ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends wine wine32:i386
fi
