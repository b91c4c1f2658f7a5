#!/bin/sh
# The compiler launcher of the targets that make a precompiled header: runs
# the compile given as the arguments, and when it wrote a precompiled header
# (-o <file>.gch for GCC, -o <file>.pch for clang), writes a checksum of it
# beside it as <file>.sum. With it ccache hashes the small checksum instead of
# the whole header (about 80 MB) on every compile that includes it, which was
# most of the time of a compile served from the cache. The checksum is written
# in the same build step as the header, after it, so it never belongs to
# another header; a compile that finds no checksum hashes the header itself.
#
# GCC's header is the same in every folder, and its checksum is its SHA-256.
# Clang's header names its source files by their full paths, so its bytes
# differ from folder to folder; its checksum is made of what decides its
# meaning instead: the compile's arguments with the build and source folders
# named by placeholders, and the name and text of every file the compile read
# (its dependency file). Compiles in a clone in another folder then find the
# objects compiled with the first clone's header. Where a name in the
# dependency file holds a space, no checksum is written.
src=$(cd "$(dirname "$0")/.." && pwd -P) || exit 1
build=$(pwd -P) || exit 1
out=
depfile=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  [ "$prev" = "-MF" ] && depfile=$arg
  prev=$arg
done
case $out in
  *.gch | *.pch) rm -f "$out.sum" ;;
esac
"$@" || exit $?

# The awk function swap(text): text with every occurrence of the build folder
# and then of the source folder replaced by a placeholder (literal text, not
# patterns). Only a whole folder name is replaced, one followed by "/" or
# ending the text: a cache folder beside the clone whose name begins with the
# clone's (clone "ci/run", cache "ci/run-cache") keeps its name, which would
# otherwise change with the clone's and miss the cache in every other clone.
SWAP='
  function cut(text, from, to,   at, done, after) {
    done = ""
    while (from != "" && (at = index(text, from)) > 0) {
      after = substr(text, at + length(from), 1)
      done = done substr(text, 1, at - 1) (after == "" || after == "/" ? to : from)
      text = substr(text, at + length(from))
    }
    return done text
  }
  function swap(text) { return cut(cut(text, build, "<build>"), src, "<source>") }'

# The arguments, then every file of the dependency file ("<target>: <input>
# <input> \" lines) as its name and its text; one awk reads them all, as a
# process per file made the checksum take longer than the compile.
clang_inputs() {
  for arg in "$@"; do printf '%s\n' "$arg"; done |
    awk -v build="$build" -v src="$src" "$SWAP"' { print swap($0) }' || return 1
  sed -e 's/\\$//' -e 's/^[^ ]*://' "$depfile" | tr -s ' \t' '\n\n' | sed '/^$/d' |
    awk -v build="$build" -v src="$src" "$SWAP"'
      {
        print "== " swap($0)
        while ((got = (getline line < $0)) > 0) print line
        if (got < 0) { print "cannot read " $0 > "/dev/stderr"; exit 1 }
        close($0)
      }'
}

case $out in
  *.gch)
    sum=$(sha256sum "$out") || exit 1 ;;
  *.pch)
    [ -n "$depfile" ] && [ -f "$depfile" ] || exit 0
    grep -q '\\ ' "$depfile" && exit 0
    clang_inputs "$@" > "$out.sum.in" || exit 1
    sum=$(sha256sum < "$out.sum.in") || exit 1
    rm -f "$out.sum.in" ;;
  *)
    exit 0 ;;
esac
printf '%s\n' "${sum%% *}" > "$out.sum.part" && mv -f "$out.sum.part" "$out.sum"
