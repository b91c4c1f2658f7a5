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
# Wine can fail to start a program on a loaded machine: the process dies
# while wine sets it up, before any of its code ran, and ends with 1 and no
# output. A test program prints its first line at once (its output is
# unbuffered), so a run that ended non-zero without a byte of output never
# started: it is started once more.
#
# When the last Windows thread of a process has ended, wine gives the Unix
# process a few milliseconds to be gone, then kills it (137). A test program
# whose GL driver (Mesa, with LLVM) takes longer than that to unload, as on a
# loaded machine, is killed after it has printed GoogleTest's final verdict:
# when that verdict says every test passed and nothing failed, the run passed.
run() {
  timeout -k 10 "${PICKWELL_WINE_DEADLINE:-280}" "$loader" "$@" < /dev/null > "$out" 2>&1
  rc=$?
}
out=$(mktemp) || exit 1
run "$@"
if [ "$rc" != 0 ] && [ "$rc" != 124 ] && [ ! -s "$out" ]; then
  echo "wine-run: $1 ended with $rc before it printed anything: wine did not start it; starting it again"
  run "$@"
fi
cat "$out"
# (The shell's own "Killed" line about the kill comes after the verdict.)
verdict=$(tr -d '\r' < "$out" | grep -v -e '^[[:space:]]*$' -e '^Killed$' | tail -n 1)
killed_after_passing=0
if [ "$rc" = 137 ] && printf '%s\n' "$verdict" | grep -Eq '^\[  PASSED  \] [0-9]+ tests?\.$' &&
    ! tr -d '\r' < "$out" | grep -q '^\[  FAILED  \]'; then
  killed_after_passing=1
fi
rm -f "$out"
if [ "$killed_after_passing" = 1 ]; then
  echo "wine-run: every test of $1 passed; wine then killed the ending process (137), which counts as passed"
  exit 0
fi
# A program that ends early with no output leaves only its exit code to go by.
[ "$rc" != 0 ] && echo "wine-run: $1 exited with $rc"
[ "$rc" = 124 ] && echo "wine-run: $1 did not end within ${PICKWELL_WINE_DEADLINE:-280} s"
exit "$rc"
