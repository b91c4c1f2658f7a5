#!/usr/bin/env bash
# Builds the Windows dependencies of Pickwell from Debian's own sources into one
# static prefix per architecture, and keeps the result in a cache folder outside
# the clone. A second run with the same recipe and versions only copies.
#
#   scripts/windows-deps.sh ARCH DEST [JOBS]
#     ARCH  i686 or x86_64
#     DEST  folder that receives the prefix (include/, lib/, share/)
#   PICKWELL_WINDEPS_CACHE  cache folder (default: ~/.cache/pickwell-windeps)
#
# The sources come through `apt-get source --download-only` with a private apt
# state: a deb-src list is written into a scratch folder, used, and removed with
# it, so the machine's own apt configuration is never touched. The list names
# for each suite the address the machine's own sources list gives for that
# release (its mirror or proxy), else Debian's (scripts/debianSites.sh). apt exits
# non-zero when a .dsc or debian tarball is missing from the mirror although the
# orig tarball arrived, so the exit code is not trusted: every orig tarball is
# checked against the SHA-256 the Sources index gives for it.
set -euo pipefail

# ---------- recipe begin: everything from here to "recipe end" goes into the cache key ----------
# --- the pinned sources: package=version orig-file (unpacked folder) ---
SOURCES=(
  "libsdl2=2.26.5+dfsg-1 libsdl2_2.26.5+dfsg.orig.tar.gz bookworm"
  "libsdl2-mixer=2.6.2+dfsg-2 libsdl2-mixer_2.6.2+dfsg.orig.tar.xz bookworm"
  "lua5.3=5.3.6-2 lua5.3_5.3.6.orig.tar.gz bookworm"
  "luasocket=3.1.0-1 luasocket_3.1.0.orig.tar.gz bookworm"
  "lua-sec=1.3.2-2 lua-sec_1.3.2.orig.tar.gz trixie"
  "libpng1.6=1.6.39-2+deb12u5 libpng1.6_1.6.39.orig.tar.gz bookworm"
  "libjpeg-turbo=1:2.1.5-2 libjpeg-turbo_2.1.5.orig.tar.gz bookworm"
  "glew=2.2.0-4 glew_2.2.0.orig.tar.xz bookworm"
  "openssl=3.0.17-1~deb12u2 openssl_3.0.17.orig.tar.gz bookworm"
  "googletest=1.12.1-0.2 googletest_1.12.1.orig.tar.gz bookworm"
)

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")

if [ "${1:-}" = "--step" ]; then STEP=$2; shift 2; else STEP=""; fi
ARCH=${1:?usage: windows-deps.sh ARCH DEST [JOBS]}
DEST=${2:?usage: windows-deps.sh ARCH DEST [JOBS]}
J=${3:-3}
case "$ARCH" in
  # A 64-bit time_t on i686 too, as cmake/mingw-i686.cmake gives the CMake builds.
  i686) OSSL=mingw; US=_; TIME64=-D__MINGW_USE_VC2005_COMPAT ;;
  x86_64) OSSL=mingw64; US=; TIME64= ;;
  *) echo "unknown architecture $ARCH" >&2; exit 2 ;;
esac
TC="$ROOT/cmake/mingw-$ARCH.cmake"
X=$ARCH-w64-mingw32
CACHE=${PICKWELL_WINDEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pickwell-windeps}

# The cache key hashes only what shapes the built libraries: the recipe part of
# this script (pinned list and build steps) and the compiler settings of the
# toolchain files (the test emulator line runs nothing at build time). Comments
# and the fetch and copy code stay out, so editing them keeps the cache.
recipe_text() {
  sed -n '/^# -* recipe begin/,/^# -* recipe end/p' "$0"
  cat "$ROOT/cmake/mingw.cmake" "$TC" | grep -v 'CMAKE_CROSSCOMPILING_EMULATOR'
}
KEY=$(recipe_text | grep -v '^[[:space:]]*#' | sha256sum | cut -c1-16)
ENTRY="$CACHE/$KEY/$ARCH"

# ---------- the build steps (each runs as its own bash with errexit) ----------
SRC="$CACHE/sources"
B="$CACHE/$KEY/build-$ARCH"
P="$ENTRY.part"
CC=$X-gcc-posix; AR=$X-gcc-ar-posix; CFLAGS="-O2 $TIME64"
ZLIB_ARGS=(-DZLIB_LIBRARY=/usr/$X/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$X/include)
cm() { local name=$1 dir=$2; shift 2
  cmake -S "$dir" -B "$B/$name-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TC" -DWIN_PREFIX="$P" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$P" "$@"
  cmake --build "$B/$name-build" -j "$J"; cmake --install "$B/$name-build"; }
par() { xargs -P "$J" -I{} sh -c '{}'; }
step_unpack() { local s f; for s in "${SOURCES[@]}"; do read -r _ f _ <<< "$s"; tar xf "$SRC/$f" -C "$B"; done; }
step_libpng() { cm libpng "$B/libpng-1.6.39" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF "${ZLIB_ARGS[@]}"; }
step_libjpeg() { cm libjpeg "$B/libjpeg-turbo-2.1.5" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF; }
# SDL's renderers, haptics and sensors are left out: the engine draws with
# OpenGL itself and asks for neither of the others.
step_SDL2() { cm SDL2 "$B/SDL2-2.26.5" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_RENDER=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF; }
step_SDL2_mixer() { cm SDL2_mixer "$B/SDL2_mixer-2.6.2" -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_FLAC_LIBFLAC=OFF; }
step_GLEW() { cm GLEW "$B/glew-2.2.0/build/cmake" -DBUILD_UTILS=OFF -DBUILD_SHARED_LIBS=OFF; }
step_googletest() { cm googletest "$B/googletest-release-1.12.1" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF; }
step_lua() { cd "$B/lua-5.3.6/src"
  for f in lapi lcode lctype ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring ltable ltm \
           lundump lvm lzio lauxlib lbaselib lbitlib lcorolib ldblib liolib lmathlib loslib lstrlib ltablib lutf8lib loadlib linit; do
    echo "$CC $CFLAGS -DLUA_COMPAT_5_2 -c $f.c"; done | par
  mkdir -p "$P/lib" "$P/include" "$P/lib/pkgconfig"
  rm -f "$P/lib/liblua5.3.a"; $AR rcs "$P/lib/liblua5.3.a" l*.o
  cp lua.h luaconf.h lualib.h lauxlib.h lua.hpp "$P/include/"
  # pkg-config file with a relocatable prefix, so the copied prefix is found wherever it lands.
  printf '%s\n' 'prefix=${pcfiledir}/../..' 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
    'Name: Lua' 'Description: Lua 5.3 (static)' 'Version: 5.3.6' 'Libs: -L${libdir} -llua5.3' 'Cflags: -I${includedir}' \
    > "$P/lib/pkgconfig/lua5.3.pc"; }
step_luasocket() { cd "$B/luasocket-3.1.0/src"
  for f in luasocket timeout buffer io auxiliar compat options inet except select tcp udp wsocket mime; do
    echo "$CC $CFLAGS -DLUASOCKET_API= -DMIME_API= -I$P/include -c $f.c"; done | par
  rm -f "$P/lib/libluasocket.a" "$P/lib/libluamime.a"
  # compat.o goes into one archive only: both modules carry it.
  $AR rcs "$P/lib/libluasocket.a" luasocket.o timeout.o buffer.o io.o auxiliar.o compat.o options.o inet.o except.o select.o tcp.o udp.o wsocket.o
  $AR rcs "$P/lib/libluamime.a" mime.o
  mkdir -p "$P/share/lua/5.3/socket"; cp socket.lua ltn12.lua mime.lua "$P/share/lua/5.3/"
  cp http.lua url.lua tp.lua ftp.lua headers.lua smtp.lua "$P/share/lua/5.3/socket/"; }
step_openssl() { cd "$B/openssl-3.0.17"
  CC=gcc-posix ./Configure $OSSL no-shared no-tests --cross-compile-prefix=$X- --prefix="$P" --libdir=lib $TIME64
  make -j"$J" build_libs; make install_dev; }
step_luasec() { cd "$B/luasec-1.3.2/src"
  # LUASEC_INET_NTOP stays off: mingw-w64 declares inet_ntop itself.
  for f in options config ec x509 context ssl luasocket/buffer luasocket/io luasocket/timeout luasocket/wsocket; do
    echo "$CC $CFLAGS -DWITH_LUASOCKET -DLUASOCKET_DEBUG -DLSEC_API= -I. -Iluasocket -I$P/include -c $f.c -o ${f//\//_}.o"; done | par
  # LuaSec's private copies of LuaSocket's helpers carry the same global names:
  # rename them so both link into one program.
  $X-nm -g --defined-only luasocket_*.o | awk -v us="$US" 'NF==3 {n=$3; sub("^" us, "", n); print us n, us "lsec_" n}' > lsec-renames.txt
  for o in *.o; do $X-objcopy --redefine-syms=lsec-renames.txt "$o"; done
  rm -f "$P/lib/libluasec.a"; $AR rcs "$P/lib/libluasec.a" *.o
  mkdir -p "$P/share/lua/5.3/ssl"; cp ssl.lua "$P/share/lua/5.3/"; cp https.lua "$P/share/lua/5.3/ssl/"; }
step_glm() {
  # glm is header-only: the host's headers and config serve both architectures.
  mkdir -p "$P/include" "$P/share"; cp -r /usr/include/glm "$P/include/"
  if [ -d /usr/share/cmake/glm ]; then mkdir -p "$P/share/cmake"; cp -r /usr/share/cmake/glm "$P/share/cmake/"
  else mkdir -p "$P/lib/cmake"; cp -r /usr/lib/cmake/glm "$P/lib/cmake/"; fi; }
# ---------- recipe end ----------
if [ -n "$STEP" ]; then "step_$STEP"; exit 0; fi

# ---------- fetch: private apt state, deb-src list written and removed ----------
# The addresses of the suites (scripts/debianSites.sh): where this machine's
# apt reaches each release, else Debian's own.
. "$HERE/debianSites.sh"
fetch_sources() {
  mkdir -p "$SRC"
  local need=() s spec f suite
  for s in "${SOURCES[@]}"; do read -r spec f suite <<< "$s"; [ -f "$SRC/$f.ok" ] || need+=("$s"); done
  [ ${#need[@]} -gt 0 ] || return 0
  local APT; APT=$(mktemp -d)
  trap 'rm -rf "$APT"' RETURN
  mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$APT/etc/sources.list.d" "$APT/etc/preferences.d"
  local sites archive trixie security
  sites=$(debian_configured_suites | debian_sites)
  archive=$(awk '$1 == "bookworm" { print $2 }' <<< "$sites")
  trixie=$(awk '$1 == "trixie" { print $2 }' <<< "$sites")
  security=$(awk '$1 == "bookworm-security" { print $2 }' <<< "$sites")
  debian_sites_line <<< "$sites"
  cat > "$APT/etc/sources.list.d/pickwell-src.sources" <<EOF
Types: deb-src
URIs: $archive
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: $trixie
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: $security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  local opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$APT/etc/sources.list.d"
              -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$APT/etc/preferences.d"
              -o Dir::State::Lists="$APT/lists" -o Dir::Cache="$APT/cache" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -q > "$APT/update.log" 2>&1 || { cat "$APT/update.log"; return 1; }
  for s in "${need[@]}"; do
    read -r spec f suite <<< "$s"
    local pkg=${spec%%=*} ver=${spec#*=}
    # The checksum the Sources index gives for the orig tarball of that version.
    local want
    want=$(apt-cache "${opts[@]}" showsrc "$pkg" | awk -v v="$ver" -v f="$f" '
      /^Package:/ {inpkg=1} /^Version:/ {cur=$2} /^Checksums-Sha256:/ {sha=1; next} /^[^ ]/ {sha=0}
      sha && cur==v && $3==f && !done {print $1; done=1}')
    [ -n "$want" ] || { echo "$pkg $ver ($f) is not in the Sources index" >&2; return 1; }
    (cd "$APT" && apt-get "${opts[@]}" source --download-only -q "$spec" > "fetch-$pkg.log" 2>&1) || true
    [ -f "$APT/$f" ] || { echo "download of $f failed:"; cat "$APT/fetch-$pkg.log"; return 1; }
    local got; got=$(sha256sum "$APT/$f" | cut -d' ' -f1)
    [ "$got" = "$want" ] || { echo "SHA-256 of $f is $got, the index says $want" >&2; return 1; }
    mv "$APT/$f" "$SRC/$f"; echo "$want" > "$SRC/$f.ok"
    echo "fetched $f (SHA-256 checked)"
  done
}

copy_out() { mkdir -p "$DEST"; cp -a "$ENTRY/." "$DEST/"; }

# One build of an entry at a time: a second run (another clone, another CI
# run on this machine) waits here, then finds the entry complete, instead of
# wiping the build folder under the first.
mkdir -p "$CACHE"
exec 9> "$CACHE/$KEY-$ARCH.lock"
flock 9
if [ -f "$ENTRY/.complete" ]; then
  echo "Windows dependencies ($ARCH): cache hit $KEY"; copy_out; exit 0
fi
# The sources folder is shared by every architecture and every clone: two runs
# building at once (another clone's CI run, the other architecture) download
# one at a time, and the second finds the first's files.
exec 8> "$CACHE/sources.lock"
flock 8
fetch_sources
flock -u 8
rm -rf "$B" "$P"; mkdir -p "$B" "$P"
t() { local name=$1 start=$SECONDS
  if ! "$0" --step "$name" "$ARCH" "$DEST" "$J" > "$B/$name.log" 2>&1; then
    echo "FAILED $name"; tail -30 "$B/$name.log"; exit 1; fi
  printf '  %-11s %4d s\n' "$name" $((SECONDS - start)); }
echo "Windows dependencies ($ARCH): building, cache key $KEY"
for s in unpack glm libpng libjpeg SDL2 SDL2_mixer GLEW googletest lua luasocket openssl luasec; do t "$s"; done
touch "$P/.complete"; rm -rf "$ENTRY"; mv "$P" "$ENTRY"; rm -rf "$B"
copy_out
