#!/usr/bin/env bash
# vfsunpack.exe under Wine meets a symbolic link in its output folder that leads outside: the
# entry written through it is refused and nothing lands outside.
set -euo pipefail
wine_run=$1 windows=$2 make_archive=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$wine_run" "$make_archive" "$work/escape.vfs" "$work/names.list" escape
mkdir -p "$work/out" "$work/outside"
ln -s "$work/outside" "$work/out/away"

status=0
if "$wine_run" "$windows" extract "$work/escape.vfs" --names "$work/names.list" --out "$work/out" \
     > "$work/stdout" 2> "$work/stderr"; then
  echo "the run did not fail" >&2
  status=1
fi
grep -q 'Entry "away/evil.txt" lies outside the output folder' "$work/stderr" || {
  echo "unexpected message: $(cat "$work/stderr")" >&2
  status=1
}
[ -z "$(ls -A "$work/outside")" ] || { echo "written outside: $(ls -A "$work/outside")" >&2; status=1; }
[ "$(cat "$work/out/inside.txt")" = stays ] || { echo "the entry before it is missing" >&2; status=1; }
[ "$status" = 0 ] && echo "the link was not followed out of the output folder"
exit "$status"
