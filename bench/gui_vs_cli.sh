#!/usr/bin/env bash
# The window program against the command line on one archive of many small entries: each
# unpacks it REPEATS times into a fresh folder, and the medians and their ratio are printed.
#
#   bench/gui_vs_cli.sh [BUILD_DIR] [ENTRIES] [REPEATS]     (defaults: build 20000 5)
#
# The window runs headless (Qt's offscreen platform) through brimvale-gui-driver, which answers
# the open dialog and the boxes through the program's own seams. "gui run" is the time from the
# choice of the file to the end of the run, as the driver measures it inside the process; "gui
# process" adds the start-up of the window program. "cli" is the whole `vfsunpack extract`
# process. The target is gui run / cli <= 1.5.
set -euo pipefail

build=${1:-build}
entries=${2:-20000}
repeats=${3:-5}
bin=$build/bin
for program in brimvale-gui-driver vfsunpack; do
  if [ ! -x "$bin/$program" ]; then
    echo "gui_vs_cli: $bin/$program is missing; build first (make build)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/brimvale-gui-driver" make-archive "$work/data.vfs" "$entries" "$work/program"
names=$work/program/Projects/FileNames.list

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

gui() {
  local start end out
  start=$(now_ms)
  out=$(QT_QPA_PLATFORM=offscreen "$bin/brimvale-gui-driver" unpack "$work/data.vfs" "$work/program" 2>/dev/null)
  end=$(now_ms)
  grep -q '^box Information: VFS Archive Successfully Unpacked.$' <<<"$out" || { echo "gui run failed: $out" >&2; exit 1; }
  echo "$(sed -n 's/^run_ms //p' <<<"$out") $((end - start))"
}

cli() {
  local start end
  start=$(now_ms)
  "$bin/vfsunpack" extract "$work/data.vfs" --names "$names" --quiet >/dev/null
  end=$(now_ms)
  echo $((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Once untimed: both write the same tree, and the archive is in the page cache for everyone.
gui >/dev/null
mv "$work/data" "$work/data.gui"
cli >/dev/null
diff -rq "$work/data.gui" "$work/data" >/dev/null || { echo "gui_vs_cli: the two trees differ" >&2; exit 1; }
rm -rf "$work/data.gui" "$work/data"

: >"$work/gui_run"; : >"$work/gui_process"; : >"$work/cli"
for ((i = 1; i <= repeats; i++)); do
  read -r run process < <(gui)
  echo "$run" >>"$work/gui_run"; echo "$process" >>"$work/gui_process"
  rm -rf "$work/data"
  cli >>"$work/cli"
  rm -rf "$work/data"
done

gui_run=$(median <"$work/gui_run")
gui_process=$(median <"$work/gui_process")
cli_ms=$(median <"$work/cli")
echo "archive: $entries entries, $(stat -c %s "$work/data.vfs") bytes; $repeats runs each, medians"
echo "gui run      $gui_run ms   (runs: $(tr '\n' ' ' <"$work/gui_run"))"
echo "gui process  $gui_process ms   (runs: $(tr '\n' ' ' <"$work/gui_process"))"
echo "cli          $cli_ms ms   (runs: $(tr '\n' ' ' <"$work/cli"))"
awk -v r="$gui_run" -v p="$gui_process" -v c="$cli_ms" \
  'BEGIN { printf "ratio gui run / cli = %.2f (target <= 1.5); gui process / cli = %.2f\n", r / c, p / c }'
