#!/bin/bash
# A small client for scripts/server.lua: sends one data message with command
# number CMD (default 1) and TEXT to port 3007 of this computer, then prints
# the answer's command number and text.
#   games/Examples/client.sh "hello there" [CMD]
set -eu
export LC_ALL=C # lengths in bytes
text=${1:-hello}
cmd=${2:-1}
# A little-endian 32-bit word as printf escapes.
word() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
exec 3<>/dev/tcp/127.0.0.1/3007
# A link opens with a connect message (type 0, no payload), then the data
# message (type 2).
# shellcheck disable=SC2059
printf "$(word 0)$(word 0)$(word 0)$(word 2)$(word "$cmd")$(word ${#text})" >&3
printf '%s' "$text" >&3
# The answer: its header, then as many bytes as the header's length says.
header=$(head -c 12 <&3 | od -An -tu4 -v)
read -r type answer_cmd length <<<"$header"
if [ "$type" != 2 ]; then
  echo "client.sh: unexpected message type $type" >&2
  exit 1
fi
answer=$(head -c "$length" <&3)
echo "answer $answer_cmd: $answer"
exec 3>&-
