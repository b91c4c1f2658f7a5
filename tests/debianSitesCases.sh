#!/bin/bash
# The cases of the Windows dependencies' source addresses
# (scripts/debianSites.sh, the script given as the first argument): a table of
# machines, each a private apt configuration with its sources list, the lists
# it has fetched (a Release file and one index per fetched suite) and mirrors
# in folders (file: addresses) holding Release files, and the address each
# Debian suite must be fetched from, with the reason given.
sites=$1
failed=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
debian=http://deb.debian.org/debian
security=http://deb.debian.org/debian-security
# A mirror whose lists were fetched (its address is never reached), and
# mirrors in folders, read through their Release files.
fetched=http://mirror.example/debian
fetched_security=http://mirror.example/debian-security
mirror=file:$dir/mirror
mirror_security=file:$dir/mirror-security
for release in "mirror stable trixie" "mirror stable-updates trixie-updates" "mirror oldstable bookworm" \
    "mirror bookworm bookworm" "mirror-security stable-security trixie-security" \
    "mirror-security oldstable-security bookworm-security" "mirror-security bookworm-security bookworm-security" \
    "vendor bookworm bookworm Vendor Inc."; do
  read -r folder suite codename origin <<< "$release"
  mkdir -p "$dir/$folder/dists/$suite"
  printf 'Origin: %s\nSuite: %s\nCodename: %s\n' "${origin:-Debian}" "$suite" "$codename" \
    > "$dir/$folder/dists/$suite/Release"
done

# A machine: its sources list (one-line form), then "ADDRESS SUITE CODENAME
# [ORIGIN]" for each suite whose lists were fetched (Debian's by default).
# Prints what the script chose.
machine() {
  local sources=$1 fetched_suites=$2 m=$dir/machine uri suite codename origin file
  rm -rf "$m"; mkdir -p "$m/lists/partial" "$m/parts"
  printf '%s\n' "$sources" > "$m/sources.list"
  printf 'Dir::Etc::SourceList "%s";\nDir::Etc::SourceParts "%s";\nDir::State::Lists "%s";\n' \
    "$m/sources.list" "$m/parts" "$m/lists" > "$m/apt.conf"
  export APT_CONFIG=$m/apt.conf
  while read -r uri suite codename origin; do
    [ -n "$uri" ] || continue
    # The first index apt would fetch for the suite, and its Release file.
    file=$(apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(FILENAME)' |
      awk -v u="$uri/" -v s="$suite" '$1 == u && $2 == s { print $3; exit }')
    : > "$file"
    printf 'Origin: %s\nSuite: %s\nCodename: %s\n' "${origin:-Debian}" "$suite" "$codename" \
      > "${file%%_dists_*}_dists_${suite}_InRelease"
  done <<< "$fetched_suites"
  bash -c '. "$1"; debian_configured_suites | debian_sites' sh "$sites"
  unset APT_CONFIG
}

# Four fields per case: name, sources list, fetched suites, and the
# addresses of bookworm, trixie and bookworm-security with their reasons.
cases=(
  "codenames: a bookworm-only mirror, trixie from Debian's own"
  "deb $mirror bookworm main
deb $mirror_security bookworm-security main" ""
  "bookworm $mirror (the sources list names it)
trixie $debian (Debian's own: no configured source is trixie)
bookworm-security $mirror_security (the sources list names it)"

  "aliases whose lists were fetched"
  "deb $fetched stable main
deb $fetched stable-updates main
deb $fetched_security stable-security main"
  "$fetched stable bookworm
$fetched stable-updates bookworm-updates
$fetched_security stable-security bookworm-security"
  "bookworm $fetched (the sources list's stable is bookworm)
trixie $debian (Debian's own: no configured source is trixie)
bookworm-security $fetched_security (the sources list's stable-security is bookworm-security)"

  "aliases read from the mirror's Release files, where no list was fetched"
  "deb $mirror oldstable main
deb $mirror_security oldstable-security main"
  ""
  "bookworm $mirror (the sources list's oldstable is bookworm)
trixie $debian (Debian's own: no configured source is trixie)
bookworm-security $mirror_security (the sources list's oldstable-security is bookworm-security)"

  "stable is trixie: bookworm and its security suite from Debian's own"
  "deb $mirror stable main
deb $mirror stable-updates main
deb $mirror_security stable-security main"
  ""
  "bookworm $debian (Debian's own: no configured source is bookworm)
trixie $mirror (the sources list's stable is trixie)
bookworm-security $security (Debian's own: no configured source is bookworm-security)"

  "a fetched list and a Release file, the first source of a release wins"
  "deb $mirror stable main
deb $fetched bookworm main
deb $mirror oldstable main"
  "$fetched bookworm bookworm"
  "bookworm $fetched (the sources list names it)
trixie $mirror (the sources list's stable is trixie)
bookworm-security $security (Debian's own: no configured source is bookworm-security)"

  "other vendors' repositories that name their suite bookworm, before Debian's mirror"
  "deb http://vendor.example/linux/debian bookworm stable
deb file:$dir/vendor bookworm stable
deb $mirror bookworm main"
  "http://vendor.example/linux/debian bookworm bookworm Vendor"
  "bookworm $mirror (the sources list names it)
trixie $debian (Debian's own: no configured source is trixie)
bookworm-security $security (Debian's own: no configured source is bookworm-security)"

  "a mirror whose release cannot be read"
  "deb file:$dir/gone stable main
deb-src file:$dir/gone stable main"
  ""
  "bookworm $debian (Debian's own: no configured source is bookworm; the release of stable at file:$dir/gone could not be read)
trixie $debian (Debian's own: no configured source is trixie; the release of stable at file:$dir/gone could not be read)
bookworm-security $security (Debian's own: no configured source is bookworm-security; the release of stable at file:$dir/gone could not be read)"

  "no sources at all" "" ""
  "bookworm $debian (Debian's own: no configured source is bookworm)
trixie $debian (Debian's own: no configured source is trixie)
bookworm-security $security (Debian's own: no configured source is bookworm-security)"
)
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  name=${cases[i]}
  got=$(machine "${cases[i + 1]}" "${cases[i + 2]}" 2>&1)
  if [ "$got" != "${cases[i + 3]}" ]; then
    echo "FAILED: $name:"; diff <(printf '%s\n' "${cases[i + 3]}") <(printf '%s\n' "$got")
    failed=1
  fi
done

# The one line the dependency script prints.
line=$(printf '%s\n' "bookworm $debian (why a)" "trixie $debian (why b)" "bookworm-security $security (why c)" |
  bash -c '. "$1"; debian_sites_line' sh "$sites")
want="Debian sources: bookworm and bookworm-updates from $debian (why a); trixie from $debian (why b); bookworm-security from $security (why c)"
if [ "$line" != "$want" ]; then
  echo "FAILED: the one line: $line"
  failed=1
fi
exit "$failed"
