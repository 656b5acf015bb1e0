#!/usr/bin/env bash
# Runs vfsunpack's bash completion as bash would on a few command lines, and checks what it offers.
#   completion-test.sh COMPLETION_FILE FOLDER
set -euo pipefail
source "$1"
cd "$2"
failed=0

# Completes the words as typed, the last one being completed; prints the offers, one a line.
offers() {
  COMP_WORDS=(vfsunpack "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _vfsunpack
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local expected=$1
  shift
  local got
  got=$(offers "$@")
  if [ "$got" != "$expected" ]; then
    echo "completion-test: vfsunpack $* offered:" >&2
    echo "$got" >&2
    echo "expected:" >&2
    echo "$expected" >&2
    failed=1
  fi
}

mkdir -p game
touch game/data.vfs game/patch.vfs
expect 'list' l
expect 'extract' ex
expect '--version' --v
expect $'--only\n--out' extract game/data.vfs --o
expect '--keep-going' extract game/data.vfs -q --k
expect '--names' list game/data.vfs --na
expect $'--jobs\n--json' guess game/data.vfs --j
expect $'--dry-run' pack tree new.vfs --dr
expect $'name' list game/data.vfs --sort n
expect $'game/data.vfs' list game/d
expect $'info' help in
expect '' --version x
exit $failed
