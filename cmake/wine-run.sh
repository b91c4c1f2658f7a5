#!/bin/sh
# Runs a Windows program under wine. The 64-bit loader is named directly: the
# "wine" wrapper picks the 32-bit loader whenever wine32 is installed.
if [ -x /usr/lib/wine/wine64 ]; then
  export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
  exec /usr/lib/wine/wine64 "$@"
fi
exec wine "$@"
