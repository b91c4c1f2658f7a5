#!/bin/sh
# The compiler launcher of the targets that make a precompiled header: runs
# the compile given as the arguments, and when it wrote a GCC precompiled
# header (-o <file>.gch), writes that file's SHA-256 beside it as
# <file>.gch.sum. With it ccache hashes the small checksum instead of the
# whole header (about 80 MB) on every compile that includes it, which was most
# of the time of a compile served from the cache. The checksum is written in
# the same build step as the header, after it, so it never belongs to another
# header; a compile that finds no checksum hashes the header itself.
"$@" || exit $?
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
case $out in
  *.gch)
    sum=$(sha256sum "$out") || exit 1
    printf '%s\n' "${sum%% *}" > "$out.sum.part" && mv -f "$out.sum.part" "$out.sum" ;;
esac
