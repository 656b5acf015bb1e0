#!/usr/bin/env bash
# Holds the manual page to the program: every command of `vfsunpack --help` has its paragraph,
# every option of `vfsunpack COMMAND --help` is described, and groff reads the page without
# a warning.
#   manual-page-test.sh VFSUNPACK PAGE
set -euo pipefail
vfsunpack=$1 page=$2
missing=()

commands=$("$vfsunpack" --help | sed -n 's/^\(Usage:\)\{0,1\} *vfsunpack \([a-z][a-z-]*\).*/\2/p')
[ -n "$commands" ] || { echo "manual-page-test: no command in vfsunpack --help" >&2; exit 1; }
for command in $commands; do
  grep -q "^\.BI $command\( \|$\)" "$page" || missing+=("the command $command")
  # In the page a hyphen of an option is written \-.
  for option in $("$vfsunpack" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "${option//-/\\-}" "$page" || missing+=("$option of $command")
  done
done
for option in --help --version; do
  grep -qF -- "${option//-/\\-}" "$page" || missing+=("$option")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf "manual-page-test: $page lacks %s\n" "${missing[@]}" >&2
  exit 1
fi

warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
[ -z "$warnings" ] || { echo "manual-page-test: groff warns of $page:" >&2; echo "$warnings" >&2; exit 1; }
