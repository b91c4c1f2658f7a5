# The addresses from which scripts/windows-deps.sh fetches Debian's sources:
# for each suite it needs, the address through which this machine's apt
# reaches that release (its mirror or proxy), else Debian's own. Sourced.
#
# A sources list may name a release by its codename (bookworm) or by an alias
# (stable, oldstable, stable-security), whose release changes over the years:
# each configured suite is mapped by the codename its Release file gives, not
# by the name the list uses. The address only decides where the same files
# come from: they are still checked against the archive's signed index.

# Prints one line per suite the machine's apt sources name:
#   ADDRESS SUITE CODENAME ORIGIN
# CODENAME and ORIGIN (the release's maker, the first word of it) are those of
# the fetched lists (apt-get indextargets), else those of the Release file at
# the address (read through apt's own downloader, so the machine's apt
# settings, a proxy among them, apply), else "-".
debian_configured_suites() {
  local fetched uri suite codename release
  fetched=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(CODENAME) $(ORIGIN)' 2> /dev/null)
  release=$(mktemp -d)
  apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' 2> /dev/null | awk '!seen[$0]++' |
    while read -r uri suite; do
      codename=$(awk -v u="$uri" -v s="$suite" '$1 == u && $2 == s && $3 != "" { print $3, ($4 == "" ? "-" : $4); exit }' \
        <<< "$fetched")
      # A flat repository (suite "./") has no release of its own.
      if [ -z "$codename" ] && [[ $suite != */ ]]; then
        rm -f "$release/Release"
        if timeout 30 /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file \
            "${uri%/}/dists/$suite/Release" "$release/Release" > /dev/null 2>&1; then
          codename=$(awk '$1 == "Codename:" && !c { c = $2 } $1 == "Origin:" && !o { o = $2 }
            END { if (c != "") print c, (o == "" ? "-" : o) }' "$release/Release")
        fi
      fi
      echo "${uri%/} $suite ${codename:-- -}"
    done
  rm -rf "$release"
}

# Reads the lines of debian_configured_suites and prints, for each Debian
# suite the sources come from, "SUITE ADDRESS (why)": the first configured
# address whose release is SUITE (by codename, or by the suite's own name),
# else Debian's own address. A release made by another than Debian (another
# vendor's repository that names its suite after Debian's) is not taken.
debian_sites() {
  awk '
    BEGIN {
      n = split("bookworm trixie bookworm-security", want, " ")
      fallback["bookworm"] = fallback["trixie"] = "http://deb.debian.org/debian"
      fallback["bookworm-security"] = "http://deb.debian.org/debian-security"
    }
    $3 == "-" { unread = unread "; the release of " $2 " at " $1 " could not be read" }
    $4 != "-" && $4 != "Debian" { next }
    {
      for (i = 1; i <= n; i++) {
        w = want[i]
        if (w in site || ($2 != w && $3 != w)) continue
        site[w] = $1
        why[w] = $2 == w ? "the sources list names it" : "the sources list'"'"'s " $2 " is " w
      }
    }
    END {
      for (i = 1; i <= n; i++) {
        w = want[i]
        if (w in site) print w, site[w], "(" why[w] ")"
        else print w, fallback[w], "(Debian'"'"'s own: no configured source is " w unread ")"
      }
    }'
}

# Reads the lines of debian_sites and prints them as one line: each suite's
# address and why it was taken (bookworm-updates lives in the archive beside
# bookworm).
debian_sites_line() {
  awk '{ suite = $1 == "bookworm" ? "bookworm and bookworm-updates" : $1; address = $2
    $1 = $2 = ""; sub(/^ +/, "")
    printf "%s%s from %s %s", (NR > 1 ? "; " : "Debian sources: "), suite, address, $0 }
    END { print "" }'
}
