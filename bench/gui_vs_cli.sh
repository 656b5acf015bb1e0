#!/usr/bin/env bash
# The window program against the command line on one archive of many small entries: each
# unpacks it REPEATS times into a fresh folder, and the medians and their ratios are printed.
#
#   bench/gui_vs_cli.sh [BUILD_DIR] [ENTRIES] [REPEATS]     (defaults: build 20000 5)
#
# The window runs headless (Qt's offscreen platform) through brimvale-gui-driver, which answers
# the open dialog and the boxes through the program's own seams. "gui run" is the time from the
# choice of the file to the end of the run, as the driver measures it inside the process; "gui
# process" adds the start-up of the window program. "cli" is the whole `vfsunpack extract`
# process. Each is given in wall-clock time and in processor time (user + system); the second
# holds up better on a busy machine. "cli --jobs 1" is vfsunpack writing one entry at a time, on
# one thread as the window does. The targets are gui run / cli <= 1.5 and
# gui run / cli --jobs 1 <= 1.3.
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

# Prints "WALL_MS CPU_MS" of the command; its standard output goes to $work/out.
timed() {
  local TIMEFORMAT='%3R %3U %3S' report
  report=$({ time "$@" >"$work/out" 2>/dev/null; } 2>&1)
  awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<<"$report"
}

# Prints "RUN_MS RUN_CPU_MS PROCESS_MS PROCESS_CPU_MS".
gui() {
  local process
  process=$(QT_QPA_PLATFORM=offscreen timed "$bin/brimvale-gui-driver" unpack "$work/data.vfs" "$work/program")
  grep -q '^box Information: VFS Archive Successfully Unpacked.$' "$work/out" || {
    echo "gui_vs_cli: the window's run failed: $(cat "$work/out")" >&2
    exit 1
  }
  echo "$(sed -n 's/^run_ms //p' "$work/out") $(sed -n 's/^run_cpu_ms //p' "$work/out") $process"
}

cli() {
  timed "$bin/vfsunpack" extract "$work/data.vfs" --names "$names" --quiet "$@"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$1" '{ print $c }' "$2"; }

# Once untimed: both write the same tree, and the archive is in the page cache for everyone.
gui >/dev/null
mv "$work/data" "$work/data.gui"
cli >/dev/null
diff -rq "$work/data.gui" "$work/data" >/dev/null || { echo "gui_vs_cli: the two trees differ" >&2; exit 1; }
rm -rf "$work/data.gui" "$work/data"

: >"$work/gui"; : >"$work/cli"; : >"$work/cli1"
for ((i = 1; i <= repeats; i++)); do
  gui >>"$work/gui"
  rm -rf "$work/data"
  cli >>"$work/cli"
  rm -rf "$work/data"
  cli --jobs 1 >>"$work/cli1"
  rm -rf "$work/data"
done

gui_run=$(column 1 "$work/gui" | median);     gui_run_cpu=$(column 2 "$work/gui" | median)
gui_process=$(column 3 "$work/gui" | median); gui_process_cpu=$(column 4 "$work/gui" | median)
cli_wall=$(column 1 "$work/cli" | median);    cli_cpu=$(column 2 "$work/cli" | median)
cli1_wall=$(column 1 "$work/cli1" | median);  cli1_cpu=$(column 2 "$work/cli1" | median)

echo "archive: $entries entries, $(stat -c %s "$work/data.vfs") bytes; $repeats runs each; medians in ms"
printf '%-12s %8s %8s\n' "" wall cpu
printf '%-12s %8s %8s   (wall: %s)\n' "gui run" "$gui_run" "$gui_run_cpu" "$(column 1 "$work/gui" | tr '\n' ' ')"
printf '%-12s %8s %8s\n' "gui process" "$gui_process" "$gui_process_cpu"
printf '%-12s %8s %8s   (wall: %s)\n' "cli" "$cli_wall" "$cli_cpu" "$(column 1 "$work/cli" | tr '\n' ' ')"
printf '%-12s %8s %8s   (wall: %s)\n' "cli --jobs 1" "$cli1_wall" "$cli1_cpu" "$(column 1 "$work/cli1" | tr '\n' ' ')"
awk -v r="$gui_run" -v rc="$gui_run_cpu" -v p="$gui_process" -v pc="$gui_process_cpu" -v c="$cli_wall" -v cc="$cli_cpu" 'BEGIN {
  printf "ratio gui run / cli:     wall %.2f, cpu %.2f   (target <= 1.5)\n", r / c, rc / cc
  printf "ratio gui process / cli: wall %.2f, cpu %.2f\n", p / c, pc / cc
}'
awk -v r="$gui_run" -v rc="$gui_run_cpu" -v c="$cli1_wall" -v cc="$cli1_cpu" 'BEGIN {
  printf "ratio gui run / cli --jobs 1: wall %.2f, cpu %.2f   (target <= 1.3)\n", r / c, rc / cc
}'
load=$(cut -d' ' -f1 /proc/loadavg)
if awk -v l="$load" -v n="$(nproc)" 'BEGIN { exit !(l > n) }'; then
  echo "warning: load average $load on $(nproc) cores; the wall-clock figures are unsteady, trust the cpu ones"
fi
