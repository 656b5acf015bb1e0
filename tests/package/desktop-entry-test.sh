#!/usr/bin/env bash
# Holds the window program's desktop entry to the freedesktop rules (desktop-file-validate finds
# nothing to say) and to the package: it claims every file type the package registers and hands
# the program the file (%f), so that double-clicking an archive in a file manager opens it.
#   desktop-entry-test.sh DESKTOP_ENTRY MIME_TYPES_XML
set -euo pipefail
entry=$1 types=$2
fail() { echo "desktop-entry-test: $*" >&2; exit 1; }

said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refuses $entry: $said"
[ -z "$said" ] || fail "desktop-file-validate on $entry: $said"

exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "brimvale-vfs-unpacker %f" ] || fail "Exec= is '$exec_line', not 'brimvale-vfs-unpacker %f'"

claimed=$(sed -n 's/^MimeType=//p' "$entry")
registered=$(grep -o '<mime-type type="[^"]*"' "$types" | cut -d'"' -f2)
[ -n "$registered" ] || fail "no file type in $types"
for type in $registered; do
  case ";$claimed" in *";$type;"*) ;; *) fail "MimeType= ('$claimed') lacks $type, which $types registers" ;; esac
done
echo "desktop-entry-test: $entry claims $(echo $registered) and is valid"
