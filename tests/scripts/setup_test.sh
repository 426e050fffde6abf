#!/usr/bin/env bash
# scripts/setup when the invoice fonts cannot be fetched: it ends with exit 1, npm's own
# words and the two places where the font files go by hand. The packages count as installed
# (a stand-in dpkg-query) and npm is a stand-in, so nothing is installed or downloaded.
set -euo pipefail
root=$1
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$sandbox/root/scripts" "$sandbox/bin"
cp "$root/scripts/setup" "$sandbox/root/scripts/setup"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$sandbox/bin/dpkg-query"
fonts="$sandbox/root/.deps/fonts"

# npm <script body>: what the stand-in npm does.
npm_does() {
  printf '#!/bin/sh\n%s\n' "$1" >"$sandbox/bin/npm"
  chmod +x "$sandbox/bin/npm" "$sandbox/bin/dpkg-query"
}
run_setup() {
  rc=0
  PATH="$sandbox/bin:$PATH" bash "$sandbox/root/scripts/setup" >"$sandbox/out" 2>"$sandbox/err" || rc=$?
}
expect_told() {
  [ "$rc" -eq 1 ] || fail "$1: exit $rc, not 1"
  grep -q "^setup: the invoice fonts could not be fetched: " "$sandbox/err" || fail "$1: no reason: $(cat "$sandbox/err")"
  grep -qF "$fonts/Montserrat/static/Montserrat-Medium.ttf" "$sandbox/err" || fail "$1: no place for Montserrat"
  grep -qF "$fonts/NotosansArabic/static/NotoSansArabic-Medium.ttf" "$sandbox/err" || fail "$1: no place for Noto Sans Arabic"
}

# The registry cannot be reached: npm's words are shown.
npm_does 'echo "npm error code ENOTFOUND" >&2; exit 1'
run_setup
expect_told "npm fails"
grep -q "npm error code ENOTFOUND" "$sandbox/err" || fail "npm's words are hidden: $(cat "$sandbox/err")"

# npm says it worked but gave no packages.
npm_does 'exit 0'
run_setup
expect_told "no packages"

# The fonts placed by hand: setup asks npm for nothing and ends well.
mkdir -p "$fonts/Montserrat/static" "$fonts/NotosansArabic/static"
echo font >"$fonts/Montserrat/static/Montserrat-Medium.ttf"
echo font >"$fonts/NotosansArabic/static/NotoSansArabic-Medium.ttf"
npm_does 'echo called >"$(dirname "$0")/npm-called"; exit 1'
run_setup
[ "$rc" -eq 0 ] || fail "fonts in place: exit $rc: $(cat "$sandbox/err")"
[ ! -e "$sandbox/bin/npm-called" ] || fail "npm was asked although the fonts are there"

# The fonts in place and no npm anywhere on the path: npm is not among the packages asked
# for. The path holds the stand-ins and the few tools setup uses, nothing else.
mkdir -p "$sandbox/tools"
for tool in dirname grep id; do ln -s "$(command -v "$tool")" "$sandbox/tools/$tool"; done
rm -f "$sandbox/bin/npm"
printf '#!/bin/sh\necho "$3" >>"%s"\nprintf "install ok installed"\n' "$sandbox/queried" >"$sandbox/bin/dpkg-query"
rc=0
PATH="$sandbox/bin:$sandbox/tools" "$BASH" "$sandbox/root/scripts/setup" >"$sandbox/out" 2>"$sandbox/err" || rc=$?
[ "$rc" -eq 0 ] || fail "fonts in place, no npm: exit $rc: $(cat "$sandbox/err")"
grep -qx "gnome-keyring" "$sandbox/queried" || fail "the packages were not looked at: $(cat "$sandbox/queried")"
! grep -qx "npm" "$sandbox/queried" || fail "npm asked for although the fonts are there"
echo "setup test passed"
