#!/usr/bin/env bash
# Installs Pickwell's dependencies from Debian's packages: what building and
# running the program need, with lld and ccache (the linker the build prefers
# and the compile cache every build uses when it is installed: a build
# configured before either was installed would keep the slow linker, and a
# later configure that finds ccache changes every compile command, so the
# tests' build would compile the program's units once more), and with
# --tests also what the tests, benchmarks, sanitizer and fuzz builds need
# (GoogleTest, Google Benchmark, clang) and clang-format, which
# scripts/format.sh runs.
#   --windows  also the Windows cross-build: mingw-w64 with posix threads,
#              wine64 and the tools the dependency recipe needs; where the
#              kernel runs 32-bit programs also wine32 and the 32-bit OpenGL
#              that the i686 test programs load under it.
# The modes combine. Installing the 32-bit packages upgrades 64-bit ones to
# matching versions (the C library's headers among them), so CI installs every
# mode in one stage before its first compile.
# Idempotent: when everything is already installed it only checks and returns.
set -euo pipefail

usage() { echo "usage: $0 [--tests] [--windows]" >&2; exit 2; }
with_tests=0
with_windows=0
for arg in "$@"; do
  case "$arg" in
    --tests) with_tests=1 ;;
    --windows) with_windows=1 ;;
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
  xvfb xauth lld ccache
)
TEST_PACKAGES=(
  git python3 mesa-utils x11-utils xdotool imagemagick
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format
)
WINDOWS_PACKAGES=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  mingw-w64-tools libz-mingw-w64-dev wine64 xvfb xauth
  cmake ninja-build pkg-config make perl xz-utils bc libglm-dev debian-archive-keyring
)
# What the i686 test lane loads under wine32: the 32-bit loader and OpenGL
# (without the GL ones SDL finds no pixel format and no window opens).
WINDOWS_32BIT_PACKAGES=(wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386)
if [ "$with_tests" -eq 1 ]; then PACKAGES+=("${TEST_PACKAGES[@]}"); fi
if [ "$with_windows" -eq 1 ]; then PACKAGES+=("${WINDOWS_PACKAGES[@]}"); fi
# The kernel runs 32-bit programs when the 32-bit loader starts (on a
# machine without the loader this fails too, and the i386 packages bring it).
runs_32bit() {
  [ -e /lib/ld-linux.so.2 ] && ! /lib/ld-linux.so.2 --version > /dev/null 2>&1 && return 1
  [ -e /lib/ld-linux.so.2 ] && return 0
  # No loader yet: ask the kernel whether it has the 32-bit entry.
  [ -r /proc/config.gz ] && zgrep -q '^CONFIG_IA32_EMULATION=y' /proc/config.gz && return 0
  grep -qs '^CONFIG_IA32_EMULATION=y' "/boot/config-$(uname -r)"
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
missing32=()
if [ "$with_windows" -eq 1 ] && runs_32bit; then
  for p in "${WINDOWS_32BIT_PACKAGES[@]}"; do
    installed "$p" || missing32+=("$p")
  done
fi

if [ ${#missing[@]} -eq 0 ] && [ ${#missing32[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing32[@]} -gt 0 ]; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
# One transaction: the 32-bit packages and the upgrades of their 64-bit twins
# land together with the rest.
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" "${missing32[@]}"
