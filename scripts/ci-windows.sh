#!/usr/bin/env bash
# CI: the Windows stage. Installs the cross toolchain and wine, builds the
# Windows dependencies (or copies them from the cache), cross-builds the
# program with the Windows test set for one architecture and runs the test
# set under wine + Xvfb, each wine session (the programs that send desktop
# input, and the rest beside them) with its own display and one wineserver
# kept alive for the whole session.
# The architecture is i686, the deliverable's, where the kernel runs 32-bit
# programs (/lib/ld-linux.so.2 --version), and x86_64 elsewhere: the same
# sources and the same test set, and a build of the other architecture, which
# could not run, would double the stage's cost on a new machine (its
# dependencies are built from source). Builds what it needs of the native
# build in build/ (the data generators, the generated data, and the native
# program that the smoke run compares the planner with).
# Each step prints its duration.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
WORK=${PICKWELL_WINDOWS_WORK:-build-windows}
STAGE_START=$SECONDS

step() { echo "== windows: $1"; step_start=$SECONDS; }
step_done() { echo "== windows: $1 took $((SECONDS - step_start)) s"; }

step "packages"
./scripts/install-deps.sh --windows
step_done "packages"

step "native build"
mkdir -p "$WORK"
{ { [ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja; } &&
  cmake --build build -j "$JOBS" --target unicodegen packgen pickwell_generated_data PickwellLinux; } > "$WORK/native.log" 2>&1 ||
  { tail -n 30 "$WORK/native.log"; exit 1; }
step_done "native build"

if /lib/ld-linux.so.2 --version > /dev/null 2>&1; then
  ARCH=i686
else
  ARCH=x86_64
  echo "== windows: 32-bit programs do not run on this machine: the x86_64 build is made and tested"
fi

step "dependencies"
./scripts/windows-deps.sh "$ARCH" "$WORK/prefix-$ARCH" "$JOBS"
step_done "dependencies"

step "build $ARCH"
cmake -S . -B "$WORK/$ARCH" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$ARCH.cmake" \
  -DWIN_PREFIX="$PWD/$WORK/prefix-$ARCH" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICKWELL_TESTS=ON \
  -DPICKWELL_HOST_BUILD="$PWD/build" > "$WORK/configure-$ARCH.log" || { cat "$WORK/configure-$ARCH.log"; exit 1; }
cmake --build "$WORK/$ARCH" -j "$JOBS"
step_done "build $ARCH"

# One wine prefix and one wineserver for everything a session runs (a lane's
# test programs, or the smoke run). The server is started persistent before
# anything else, so it never inherits a program's output, and the prefix is
# made (no mono or gecko install: their DLLs are switched off) and its system
# processes started (wineboot -i) before the first program. Wine's bus driver
# for game controllers (winebus.sys) is switched off too: nothing here uses a
# controller, and its driver process took 7 of the lane's 199 processor
# seconds (1 without it). A crashing program ends at once instead of starting
# wine's debugger, whose crash dialog would wait for ever under Xvfb. The
# session has a display of its own. Every wine call runs under a deadline.
#
# A program started against a server that is itself starting up races with
# it: wineboot starting the system processes, and the server ending them when
# the last program leaves. The smoke run once ran that way, and once in 13 runs
# the server killed the program (exit 137) after it had printed its whole plan.
# In a session the server and its system processes are up before the program
# starts and stay up until it has ended.
WINE_DEADLINE=${PICKWELL_WINE_DEADLINE:-280}
# wine_session PREFIX ARCH DEADLINE COMMAND [ARGS...]: runs COMMAND with ARGS
# in the architecture's prefix named PREFIX (a folder of $WORK), with the
# session's server up, and returns its status. Sessions of different prefixes
# may run side by side: each has its own server and its own display.
wine_session() {
  local prefix=$1 arch=$2 deadline=$3 loader server
  shift 3
  if [ "$arch" = x86_64 ]; then loader=/usr/lib/wine/wine64; server=/usr/lib/wine/wineserver64
  else loader=/usr/lib/wine/wine; server=/usr/lib/wine/wineserver32; fi
  (
    export WINEPREFIX="$PWD/$WORK/$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winebus.sys=d" \
      WINELOADER=$loader WINESERVER=$server SDL_AUDIODRIVER=dummy PICKWELL_WINE_DEADLINE=$WINE_DEADLINE
    if [ "$arch" = x86_64 ]; then export WINEARCH=win64; else export WINEARCH=win32; fi
    xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
      log=$WINEPREFIX.log; d=$1; deadline=$2; shift 2
      w() { timeout -k 10 "$d" "$WINELOADER" "$@" < /dev/null >> "$log" 2>&1; }
      mkdir -p "$WINEPREFIX"
      "$WINESERVER" -p < /dev/null >> "$log" 2>&1
      w wineboot -i &&
        w reg add "HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug" /v Debugger /t REG_SZ /d false /f &&
        w reg add "HKCU\Software\Wine\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f
      r=$?
      if [ $r = 0 ]; then
        timeout -k 10 "$deadline" "$@"; r=$?
      else
        echo "wine prefix set-up failed:"; tail -20 "$log"
      fi
      timeout 30 "$WINESERVER" -k < /dev/null >> "$log" 2>&1
      timeout 30 "$WINESERVER" -w < /dev/null >> "$log" 2>&1
      exit $r' sh "$WINE_DEADLINE" "$deadline" "$@"
  )
}

# The Windows test set of ARCH: every test program under ctest, two per core
# as in the native stages (much of a program's time under wine is waiting: on
# the wine server, and on a window manager the display does not have when a
# window is hidden), each with the wine deadline, the whole lane within its
# own. Their windows share one display, where a window of one program can take
# the focus from another's: the programs that send desktop input (label
# desktop_input, tests/windows.cmake) run one at a time in a session of their
# own, with its own display, beside the others. Run alone at the end of one
# session they left the cores idle for half a minute, each mostly waiting on
# its window. That session's output comes after the other's. Its ctest runs
# in a test folder of its own that takes the tests from the build's, so that
# the two do not write one log and one timing file at the same time. Both
# sessions fail when they find no test (a build whose tests carry no such
# label, or one configured without tests) rather than passing with none.
run_lane() {
  local arch=$1 lane_deadline=${PICKWELL_WINE_LANE_DEADLINE:-1500} input_dir="$WORK/tests-$1-input"
  local rc=0 input_rc=0 input_pid
  rm -rf "$input_dir"; mkdir -p "$input_dir"
  echo "subdirs(\"$PWD/$WORK/$arch\")" > "$input_dir/CTestTestfile.cmake"
  wine_session "wine-$arch-input" "$arch" "$lane_deadline" \
    ctest --test-dir "$input_dir" --output-on-failure -j1 --timeout "$WINE_DEADLINE" -L desktop_input --no-tests=error \
    > "$input_dir/output.txt" 2>&1 &
  input_pid=$!
  wine_session "wine-$arch" "$arch" "$lane_deadline" \
    ctest --test-dir "$WORK/$arch" --output-on-failure -j"$((JOBS * 2))" --timeout "$WINE_DEADLINE" \
    -LE desktop_input --no-tests=error || rc=$?
  wait "$input_pid" || input_rc=$?
  echo "== windows: the programs that send desktop input, in a session of their own:"
  cat "$input_dir/output.txt"
  [ "$rc" = 0 ] && [ "$input_rc" = 0 ]
}

step "tests $ARCH"
run_lane "$ARCH"
step_done "tests $ARCH"

# The console smoke run: the cross-built program's thistle planner on the
# sample garden under wine, its output through a pipe. It must end cleanly
# with the planner's last line, and plan exactly as the native program does
# on the same garden (line ends and timings aside).
smoke_run() {
  local dir=$WORK/smoke side
  for side in windows linux; do
    rm -rf "${dir:?}/$side"
    mkdir -p "$dir/$side/games/ATITD"
    cp games/ATITD/config_thistle.txt "$dir/$side/games/ATITD/"
  done
  (cd "$dir/linux" && "$OLDPWD/build/app/PickwellLinux" -thistle < /dev/null > out.txt 2>&1)
  local rc=0
  wine_session "wine-$ARCH" "$ARCH" "$WINE_DEADLINE" bash -c \
    'set -o pipefail; cd "$1" && "$WINELOADER" "$2" -thistle < /dev/null 2> wine.log | cat > out.txt' \
    bash "$dir/windows" "$PWD/$WORK/$ARCH/app/Pickwell.exe" || rc=$?
  # Timings and memory figures differ from run to run; the rest must not.
  normalise() { tr -d '\r' < "$1" | sed -E 's/^ +[0-9.]+s +[0-9.]+mb: //; s/ in [0-9.]+s$//'; }
  local last
  last=$(tr -d '\r' < "$dir/windows/out.txt" | tail -n 1)
  if [ "$rc" != 0 ] || [ "$last" != "Press any key to exit..." ] ||
      ! diff <(normalise "$dir/linux/out.txt") <(normalise "$dir/windows/out.txt") ||
      ! diff <(normalise "$dir/linux/games/ATITD/thistle_history.txt") \
             <(normalise "$dir/windows/games/ATITD/thistle_history.txt"); then
    echo "smoke run failed: exit $rc, last line \"$last\""
    tail -n 20 "$dir/windows/out.txt" "$dir/windows/wine.log"
    return 1
  fi
  echo "Pickwell.exe -thistle: $(wc -l < "$dir/windows/out.txt") lines, the same plan as the native program"
}
step "smoke run $ARCH (Pickwell.exe -thistle)"
smoke_run
step_done "smoke run $ARCH"
# The deliverables' form, read from their headers with objdump:
# Pickwell.exe and Greenlaunch.exe are GUI programs (subsystem 2) carrying
# icon group 101 and the asInvoker manifest, and the launcher imports nothing
# but KERNEL32.dll. (The window runs themselves are test programs of the
# lane: test_appProgramWin, test_Greenlaunch.)
deliverable_checks() {
  local arch=$ARCH exe dump fail=0
  for exe in app/Pickwell.exe launcher/Greenlaunch.exe; do
    dump=$("$arch-w64-mingw32-objdump" -p "$WORK/$arch/$exe")
    if ! grep -Eq '^Subsystem[[:space:]]+00000002' <<< "$dump"; then
      echo "$arch $exe: not a GUI program"; fail=1
    fi
    # The resource tree: the entry after type 14 (icon group) names 101.
    if ! awk '/Entry: ID: 0x00000e,/ { g = 1; next } g && /Entry: ID:/ { print; exit }' <<< "$dump" |
        grep -q 'ID: 0x000065,'; then
      echo "$arch $exe: no icon group 101"; fail=1
    fi
    if ! grep -aq 'requestedExecutionLevel level="asInvoker" uiAccess="false"' "$WORK/$arch/$exe"; then
      echo "$arch $exe: no asInvoker manifest"; fail=1
    fi
  done
  dump=$("$arch-w64-mingw32-objdump" -p "$WORK/$arch/launcher/Greenlaunch.exe")
  if [ "$(grep 'DLL Name:' <<< "$dump" | awk '{ print $3 }' | tr '\n' ' ')" != "KERNEL32.dll " ]; then
    echo "$arch Greenlaunch.exe imports more than KERNEL32.dll:"; grep 'DLL Name:' <<< "$dump"; fail=1
  fi
  [ "$fail" = 0 ] && echo "Pickwell.exe and Greenlaunch.exe: GUI, icon 101, asInvoker; the launcher imports only KERNEL32.dll"
  return "$fail"
}
step "deliverable checks (objdump)"
deliverable_checks
step_done "deliverable checks"

echo "== windows: stage took $((SECONDS - STAGE_START)) s"
