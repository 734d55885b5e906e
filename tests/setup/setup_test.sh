#!/usr/bin/env bash
# A failing set-up step says what it could not do and why, leaves no temporary folder behind and
# asks nothing. Hermetic: the npm registry is a closed local port, every folder the script may
# write is a scratch one, and the solver source is a stand-in of a chosen version.
# Usage: setup_test.sh <path of scripts/setup.sh>
set -euo pipefail

setup=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fails() {
  echo "FAIL [$1]: $2" >&2
  failures=$((failures + 1))
}

installed=$(dpkg-query -W -f='${source:Version}' libslvs1-dev)

# stand_in_solver <folder> <version>: a solver source folder that reads as that version.
stand_in_solver() {
  mkdir -p "$1/src" "$1/debian"
  : >"$1/src/solvespace.h"
  cat >"$1/debian/changelog" <<CHANGELOG
solvespace ($2) unstable; urgency=medium

  * Stand-in.

 -- Tests <tests@localhost>  Thu, 01 Jan 2026 00:00:00 +0000
CHANGELOG
}

# run_setup <case>: runs the script with the case's scratch folders; its status goes to $status,
# its output to <case>/out and <case>/err.
run_setup() {
  local dir=$scratch/$1
  : >"$dir/npmrc-user"
  : >"$dir/npmrc-global"
  status=0
  env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY \
    DULKO_DEPS_DIR="$dir/deps" DULKO_SOLVESPACE_SRC="$dir/solvespace" DULKO_FONT_DIR="$dir/fonts" \
    npm_config_registry=http://127.0.0.1:9/ npm_config_fetch_retries=0 npm_config_cache="$dir/npm-cache" \
    npm_config_userconfig="$dir/npmrc-user" npm_config_globalconfig="$dir/npmrc-global" \
    bash "$setup" </dev/null >"$dir/out" 2>"$dir/err" || status=$?
}

# No temporary folder is left beside the fetched ones.
expect_no_leftovers() {
  local left
  left=$(find "$scratch/$1" -maxdepth 1 \( -name 'fonts.*' -o -name 'solvespace.*' \))
  [ -z "$left" ] || fails "$1" "temporary folders left behind: $left"
}

# An unreachable registry: the font step names the package and passes npm's own message on.
stand_in_solver "$scratch/registry/solvespace" "$installed"
run_setup registry
spec=$(head -n 1 "$(dirname "$setup")/fonts.packages")
[ "$status" -ne 0 ] || fails registry "the script reported success"
grep -qF "setup: fetching the font package $spec" "$scratch/registry/out" ||
  fails registry "the step did not say what it was doing: $(cat "$scratch/registry/out")"
head -n 1 "$scratch/registry/err" | grep -qF "setup: could not fetch the font package $spec: " ||
  fails registry "unexpected message: $(cat "$scratch/registry/err")"
grep -q "ECONNREFUSED" "$scratch/registry/err" || fails registry "npm's own message is missing: $(cat "$scratch/registry/err")"
[ -z "$(ls -A "$scratch/registry/fonts" 2>/dev/null)" ] || fails registry "the fonts folder was written"
expect_no_leftovers registry

# A solver source of another version than the installed library: stop before anything is fetched.
stand_in_solver "$scratch/version/solvespace" "0.1-1"
run_setup version
expected="setup: the solver source in $scratch/version/solvespace is version 0.1-1, but the installed libslvs1-dev is version $installed; their internal record layouts must match: remove $scratch/version/solvespace and run the setup again"
[ "$status" -ne 0 ] || fails version "the script reported success"
[ "$(cat "$scratch/version/err")" = "$expected" ] || fails version "unexpected message: $(cat "$scratch/version/err")"
[ ! -e "$scratch/version/fonts" ] || fails version "the fonts step ran"
expect_no_leftovers version

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "setup failures: all cases passed"
