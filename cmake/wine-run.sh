#!/bin/sh
# Runs a Windows program under wine64, as the test emulator of the x86_64
# build. The 64-bit loader is named directly: the "wine" wrapper picks the
# 32-bit loader whenever wine32 is installed.
#
# The program's output goes to a file and is copied out after it ends: wine
# starts helper processes on demand (the desktop's explorer.exe, services.exe,
# winedevice.exe) that inherit the standard handles and outlive the program.
# Had they inherited ctest's pipe, ctest would wait for it to close for as long
# as the wineserver lives, with no output. Each run ends after
# PICKWELL_WINE_DEADLINE seconds (default 280) at the latest.
if [ -x /usr/lib/wine/wine64 ]; then
  export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
  loader=/usr/lib/wine/wine64
else
  loader=wine
fi
# Mesa's shader cache writes compiled shaders from a thread of its own, and
# the process's exit waits for that thread's last write. Wine gives a process
# one second to be gone after its last Windows thread ended, then kills it
# (137): on a loaded machine a test program that had passed every test was
# killed so, waiting on a cache write. The tests compile their few shaders
# anew instead.
export MESA_SHADER_CACHE_DISABLE=true
out=$(mktemp) || exit 1
timeout -k 10 "${PICKWELL_WINE_DEADLINE:-280}" "$loader" "$@" < /dev/null > "$out" 2>&1
rc=$?
cat "$out"
rm -f "$out"
# A program that ends early with no output leaves only its exit code to go by.
[ "$rc" != 0 ] && echo "wine-run: $1 exited with $rc"
[ "$rc" = 124 ] && echo "wine-run: $1 did not end within ${PICKWELL_WINE_DEADLINE:-280} s"
exit "$rc"
