#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the engine.
# Idempotent: every step checks first and does nothing when already done.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache="$root/.deps"
mkdir -p "$cache"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(cmake ninja-build g++ ccache make googletest libgtest-dev libbenchmark-dev
          libeigen3-dev libocct-foundation-dev libocct-modeling-data-dev
          libocct-modeling-algorithms-dev libocct-data-exchange-dev
          libslvs1-dev libstb-dev libtbb-dev dpkg-dev npm
          locales-all)

missing=()
for p in "${packages[@]}"; do
  # npm may come with node from another source; only install it when no npm runs.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

apt_updated=0
apt_update() {
  if [ "$apt_updated" -eq 0 ]; then as_root apt-get update -qq; apt_updated=1; fi
}

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt_update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The solver's internal headers come from its Debian source package.
solver_src="$cache/solvespace"
if [ ! -f "$solver_src/src/solvespace.h" ]; then
  # Derive source entries from the machine's binary entries when it has none.
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        as_root tee /etc/apt/sources.list.d/dulko-deb-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        as_root tee /etc/apt/sources.list.d/dulko-deb-src.list >/dev/null
    fi
    apt_updated=0
  fi
  apt_update
  tmp=$(mktemp -d "$cache/solvespace.XXXX")
  (cd "$tmp" && apt-get source -qq --download-only solvespace >/dev/null 2>&1 && dpkg-source -x ./*.dsc src >/dev/null 2>&1)
  rm -rf "$solver_src"
  mv "$tmp/src" "$solver_src"
  rm -rf "$tmp"
fi

# Fonts: pinned npm packages, each file checked against its recorded digest.
fonts="$cache/fonts"
sums="$root/scripts/fonts.sha256"
if ! (cd "$fonts" 2>/dev/null && sha256sum --quiet -c "$sums" >/dev/null 2>&1); then
  mkdir -p "$fonts"
  tmp=$(mktemp -d "$cache/fonts.XXXX")
  while read -r spec; do
    [ -n "$spec" ] || continue
    (cd "$tmp" && npm pack --silent "$spec" >/dev/null)
  done < "$root/scripts/fonts.packages"
  for tgz in "$tmp"/*.tgz; do
    tar xzf "$tgz" -C "$tmp" --wildcards 'package/400Regular/*_400Regular.ttf' 'package/700Bold/*_700Bold.ttf' 2>/dev/null || true
    find "$tmp/package" -name '*.ttf' -exec mv {} "$fonts/" \;
    rm -rf "$tmp/package"
  done
  rm -rf "$tmp"
  if ! (cd "$fonts" && sha256sum --quiet -c "$sums"); then
    echo "setup: a font file does not match its recorded digest" >&2
    exit 1
  fi
fi
echo "setup: ready"
