#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the engine.
# Idempotent: every step checks first and does nothing when already done. Every step says what
# it does; a failing one says what it could not do, followed by the tool's own message. Nothing
# asks questions: a step that would need an answer (a sudo password included) fails instead.
#
# The fetched folders can be moved with the environment variables of the same names as the
# build's settings: DULKO_DEPS_DIR, DULKO_SOLVESPACE_SRC, DULKO_FONT_DIR (give the build the same).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${DULKO_DEPS_DIR:-$root/.deps}
solver_src=${DULKO_SOLVESPACE_SRC:-$cache/solvespace}
fonts=${DULKO_FONT_DIR:-$cache/fonts}

# Temporary folders are removed however the script ends.
temporaries=()
cleanup() { if ((${#temporaries[@]})); then rm -rf "${temporaries[@]}"; fi; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say() { echo "setup: $*"; }
fail() {
  echo "setup: $*" >&2
  exit 1
}
# quiet <what> <command...>: runs a tool without its chatter; when it fails, stops with
# "could not <what>: " and the tool's own output.
quiet() {
  local what=$1 out
  shift
  if ! out=$("$@" 2>&1 </dev/null); then fail "could not $what: $out"; fi
}
# temporary <path>: a new temporary folder in $tmp, beside <path> (on the same file system, so
# that moving out of it is cheap).
temporary() {
  local parent
  parent=$(dirname "$1")
  quiet "create the folder $parent" mkdir -p "$parent"
  tmp=$(mktemp -d "$1.XXXXXX" 2>&1) || fail "could not create a temporary folder beside $1: $tmp"
  temporaries+=("$tmp")
}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi; }

packages=(cmake ninja-build g++ ccache make googletest libgtest-dev libbenchmark-dev
          libeigen3-dev libocct-foundation-dev libocct-modeling-data-dev
          libocct-modeling-algorithms-dev libocct-data-exchange-dev
          libslvs1-dev libstb-dev libtbb-dev libssl-dev dpkg-dev pkg-config npm
          locales-all)

say "checking the system packages"
missing=()
for p in "${packages[@]}"; do
  # npm may come with node from another source; only install it when no npm runs.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

apt_updated=0
apt_update() {
  if [ "$apt_updated" -eq 0 ]; then
    say "updating the package lists"
    quiet "update the package lists" as_root apt-get update -qq
    apt_updated=1
  fi
}

if ((${#missing[@]})); then
  apt_update
  say "installing ${missing[*]}"
  quiet "install ${missing[*]}" as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
fi

# The solver's internal headers come from its Debian source package, which must be the very
# version of the installed library: our solve entry point shares the library's internal records.
say "checking the solver source in $solver_src"
installed=$(dpkg-query -W -f='${source:Version}' libslvs1-dev 2>&1) ||
  fail "could not read the installed version of libslvs1-dev: $installed"
source_version() { dpkg-parsechangelog -l "$1/debian/changelog" -S Version 2>&1; }
mismatch() {
  fail "the solver source in $solver_src is version $1, but the installed libslvs1-dev is version" \
    "$installed; their internal record layouts must match: remove $solver_src and run the setup again"
}

# Derives source entries from the machine's binary entries.
add_source_entries() {
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      as_root tee /etc/apt/sources.list.d/dulko-deb-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      as_root tee /etc/apt/sources.list.d/dulko-deb-src.list >/dev/null
  else
    echo "no /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list to derive them from"
    return 1
  fi
}

if [ -f "$solver_src/src/solvespace.h" ]; then
  found=$(source_version "$solver_src") || fail "could not read the version of the solver source in $solver_src: $found"
  [ "$found" = "$installed" ] || mismatch "$found"
else
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    say "adding source package entries to the package sources"
    quiet "add source package entries to the package sources" add_source_entries
    apt_updated=0
  fi
  apt_update
  temporary "$solver_src"
  say "fetching the solver source solvespace=$installed"
  quiet "fetch the solver source solvespace=$installed" env -C "$tmp" apt-get source -qq --download-only "solvespace=$installed"
  dsc=("$tmp"/*.dsc)
  [ -f "${dsc[0]}" ] || fail "could not fetch the solver source solvespace=$installed: apt-get left no .dsc file"
  say "unpacking the solver source"
  quiet "unpack the solver source ${dsc[0]##*/}" dpkg-source -x "${dsc[0]}" "$tmp/src"
  found=$(source_version "$tmp/src") || fail "could not read the version of the fetched solver source: $found"
  [ "$found" = "$installed" ] || mismatch "$found"
  rm -rf "$solver_src"
  quiet "move the solver source into $solver_src" mv "$tmp/src" "$solver_src"
fi

# Fonts: pinned npm packages, each file checked against its recorded digest before it is kept.
say "checking the fonts in $fonts"
sums="$root/scripts/fonts.sha256"
if ! (cd "$fonts" 2>/dev/null && sha256sum --quiet -c "$sums" >/dev/null 2>&1); then
  temporary "$fonts"
  mkdir "$tmp/pack" "$tmp/files"
  while read -r spec; do
    [ -n "$spec" ] || continue
    say "fetching the font package $spec"
    # No package scripts run: only the font files are taken, and they are checked below.
    quiet "fetch the font package $spec" env -C "$tmp/pack" npm pack --loglevel=error --ignore-scripts "$spec"
    tgz=("$tmp/pack"/*.tgz)
    [ -f "${tgz[0]}" ] || fail "could not fetch the font package $spec: npm left no package file"
    listing=$(tar -tzf "${tgz[0]}" 2>&1) || fail "could not read the font package $spec: $listing"
    wanted=$(grep -E '^package/(400Regular/[^/]*_400Regular|700Bold/[^/]*_700Bold)\.ttf$' <<<"$listing") ||
      fail "the font package $spec holds no regular or bold font file"
    mapfile -t members <<<"$wanted"
    quiet "unpack the font package $spec" tar -xzf "${tgz[0]}" -C "$tmp/pack" "${members[@]}"
    for member in "${members[@]}"; do mv "$tmp/pack/$member" "$tmp/files/"; done
    rm -rf "$tmp/pack"/*
  done <"$root/scripts/fonts.packages"
  say "checking the font files against their recorded digests"
  quiet "match every font file to its recorded digest" env -C "$tmp/files" sha256sum --quiet -c "$sums"
  quiet "create the folder $fonts" mkdir -p "$fonts"
  quiet "move the font files into $fonts" mv -f "$tmp/files"/*.ttf "$fonts/"
fi
say "ready"
