#!/usr/bin/env bash
# Makes the Debian package into a folder of its own, emptied first so that it holds this one.
#   make-package.sh CPACK CPACK_CONFIG FOLDER
set -euo pipefail
rm -rf "$3"
"$1" --config "$2" -B "$3"
