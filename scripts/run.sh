#!/bin/sh
# Starts PickwellLinux from the build (build/ beside this folder, or the folder
# named by PICKWELL_BUILD_DIR) in the current working folder, which holds the
# settings file and the games/ folder. With a desktop (DISPLAY set) the menu
# window opens and stays until closed. Without one, the program runs on a
# virtual X display for 20 seconds and is then asked to quit (SIGTERM), which
# it does cleanly: the script then ends with the program's status, 0.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program="${PICKWELL_BUILD_DIR:-$here/build}/app/PickwellLinux"
if [ ! -x "$program" ]; then
  echo "run.sh: $program not found; build first (see README.md)" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  "$0" "$@" &
  pid=$!
  i=0
  while [ $i -lt 20 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 1
    i=$((i + 1))
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid"
' "$program" "$@"
