#!/usr/bin/env bash
# Formats every C and C++ source of the repo with clang-format and the style in
# .clang-format: the libraries (libUtil, libTarn with its renderers), the
# program (app), the tools, tests, fuzz targets, benchmarks and platform code.
# Only files under version control are formatted, so build trees and files
# generated into them are left alone.
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; fails, listing each difference,
#                              when a file is not formatted
# CLANG_FORMAT names the program (default clang-format, Debian's package, as
# scripts/install-deps.sh --tests installs it); other major versions than 14
# may format some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" > /dev/null; then
  echo "$CLANG_FORMAT is not installed: scripts/install-deps.sh --tests installs it" >&2
  exit 1
fi
version=$("$CLANG_FORMAT" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$version" != 14 ]; then
  echo "note: $CLANG_FORMAT is version ${version:-unknown}; the style is kept with version 14" >&2
fi

FOLDERS=(libUtil libTarn app tools tests fuzz bench platform)
PATTERNS=()
for folder in "${FOLDERS[@]}"; do
  for ext in c cc cpp h hpp; do PATTERNS+=("$folder/*.$ext"); done
done
mapfile -d '' files < <(git ls-files -z -- "${PATTERNS[@]}")
if [ ${#files[@]} -eq 0 ]; then
  echo "no sources found (format.sh runs in a git checkout)" >&2
  exit 1
fi

# One clang-format per core, each given a share of the files.
jobs=$(nproc)
per=$(( (${#files[@]} + jobs - 1) / jobs ))
if [ "$check" -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n "$per" "$CLANG_FORMAT" --dry-run --Werror
  echo "${#files[@]} files formatted"
else
  printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n "$per" "$CLANG_FORMAT" -i
fi
