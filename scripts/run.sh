#!/bin/sh
# Starts PickwellLinux in the current working folder, which holds the user's
# files: the settings file and the games/ folder with the scripts. The program
# is the one named by PICKWELL_PROGRAM, else the one the build made in
# PICKWELL_BUILD_DIR, else in build/ beside this folder. With a desktop
# (DISPLAY set) the menu window opens and stays until closed. Without one, the
# program runs on a virtual X display for 20 seconds (PICKWELL_RUN_SECONDS, a
# whole number from 1, sets another length) and is then asked to quit
# (SIGTERM), which it does cleanly: the script then ends with the program's
# status, 0.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program="${PICKWELL_PROGRAM:-${PICKWELL_BUILD_DIR:-$here/build}/app/PickwellLinux}"
if [ ! -x "$program" ]; then
  echo "run.sh: $program not found; build first (see README.md)," \
    "or name the program with PICKWELL_PROGRAM or its build folder with PICKWELL_BUILD_DIR" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
seconds=20
case "${PICKWELL_RUN_SECONDS:-}" in
  '' | *[!0-9]* | 0*) ;;
  *) seconds=$PICKWELL_RUN_SECONDS ;;
esac
echo "run.sh: no display (DISPLAY is not set): running $program on a virtual display for $seconds seconds," \
  "then asking it to quit; on a desktop the window stays until you close it"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" PICKWELL_RUN_SECONDS=$seconds
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  "$0" "$@" &
  pid=$!
  i=0
  while [ $i -lt "$PICKWELL_RUN_SECONDS" ] && kill -0 "$pid" 2>/dev/null; do
    sleep 1
    i=$((i + 1))
  done
  kill -TERM "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  echo "run.sh: the program has ended with status $status"
  exit $status
' "$program" "$@"
