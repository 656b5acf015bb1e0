#!/usr/bin/env bash
# Benchmarks of vfsunpack, called by `make bench`.
#
#   bench/run.sh [micro] [small] [mixed] [large] [search] [pack]     (no argument: all six)
#
# micro: the names index micro-benchmarks (Google Benchmark).
# small, mixed, large: generated archives unpacked by `vfsunpack extract`, by GNU tar from an
# uncompressed tar of the very same files, by a plain Python extractor, and by the minimal
# extractor (bench/minimal_extract.cpp, the floor: only the system calls the work needs, no
# checks) on 1 and on 2 threads. The commands
# take turns, round after round, each run into a fresh empty folder on the same file system as
# the inputs; the table gives the median of each and the ratios, and the peak memory of
# vfsunpack. The page cache is warm: archive, tar and names list are read once before timing.
# search: on the mixed profile, `vfsunpack scan` against `vfsunpack extract` (scan must read at
# least half as fast); and `vfsunpack guess` on two templates of about 300,000,000 candidates
# each, `textures/{words}/{words2}_{0000..9999}.dds` and `{a..z}{a..z}{a..z}{a..z}{a..z}{a..z}.lua`,
# on an archive of 20,020 entries with the mixed names list, against bench/simple_guess.cpp (one
# thread, each candidate made whole and hashed from its start): the same finds, and at least 20
# times its candidates a second, names list loading included; then the template search's ways on
# one thread (bench/candidate_search_bench.cpp).
# pack: on the mixed profile, `vfsunpack pack --like` of the extracted tree against `vfsunpack
# extract` of the archive (pack must take at most the time extract takes), after checking the
# round trip: the same table, and extracting the packed archive gives the same tree.
#
# Environment:
#   BENCH_BUILD_DIR  the build whose programs are measured (default: build)
#   BENCH_DATA_DIR   where inputs and outputs go (default: build/bench-data, which git ignores)
#   BENCH_RUNS       timed rounds per profile (default: small 10, mixed 8, large 4)
#   BENCH_KEEP_DATA  1 keeps the generated inputs for the next run (default: removed at the end;
#                    they take about 8 GiB and are made again in under a minute)
#   BENCH_VERIFY     0 skips the check that the commands write identical trees
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BENCH_BUILD_DIR:-$ROOT/build}
BIN=$BUILD/bin
DATA=${BENCH_DATA_DIR:-$BUILD/bench-data}
KEEP=${BENCH_KEEP_DATA:-0}
VERIFY=${BENCH_VERIFY:-1}
PACKAGES=(hyperfine time libbenchmark-dev python3 tar)

say() { printf '\n== %s\n' "$*"; }

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_tools() {
  # Configure again when the build was configured before Google Benchmark was there.
  if [ ! -f "$BUILD/build.ninja" ] || grep -q '^benchmark_DIR:PATH=.*NOTFOUND' "$BUILD/CMakeCache.txt"; then
    (cd "$ROOT" && cmake --preset default >/dev/null)
  fi
  cmake --build "$BUILD" --target vfsunpack make_bench_data names_index_bench minimal_extract simple_guess candidate_search_bench
}

# Free space that a profile needs: inputs (archive, tar, names) and two output trees at once.
needed_mib() {
  case $1 in
    small) echo 2500 ;;
    mixed) echo 5500 ;;
    large) echo 12000 ;;
  esac
}

check_space() {
  local need have
  need=$(needed_mib "$1")
  have=$(( $(df --output=avail -k "$DATA" | tail -1) / 1024 ))
  if [ "$have" -lt "$need" ]; then
    echo "Not enough free space in $DATA for the $1 profile: $have MiB free, $need MiB needed." >&2
    exit 1
  fi
}

generate() {
  local profile=$1 stamp=$DATA/$1.stamp
  if [ -f "$stamp" ] && grep -q "^$("$BIN/make_bench_data" --version) " "$stamp"; then
    echo "Inputs of $profile are there: $(cat "$stamp")"
    return 0
  fi
  echo "Generating the $profile profile in $DATA ..."
  "$BIN/make_bench_data" "$profile" "$DATA"
}

# Each command runs alone into OUT/run, made fresh and empty (and the file system synced, so no
# writeback of an earlier run spills into the next) before every run.
run_profile() {
  local profile=$1 rounds=$2
  local vfs=$DATA/$profile.vfs tar=$DATA/$profile.tar names=$DATA/$profile.names
  local out=$DATA/out results=$DATA/results-$profile
  local prepare="sh -c 'rm -rf \"$out\" && mkdir -p \"$out/run\" && sync'"
  local cmd_vfs="\"$BIN/vfsunpack\" extract \"$vfs\" --names \"$names\" --out \"$out/run\" --quiet"
  local cmd_tar="tar -xf \"$tar\" --no-same-owner -m -C \"$out/run\""
  local cmd_py="python3 \"$ROOT/bench/naive_extract.py\" \"$vfs\" \"$names\" \"$out/run\""
  local cmd_min1="\"$BIN/minimal_extract\" \"$vfs\" \"$names\" \"$out/run\" 1"
  local cmd_min2="\"$BIN/minimal_extract\" \"$vfs\" \"$names\" \"$out/run\" 2"

  say "Profile $profile: $(cat "$DATA/$profile.stamp")"
  echo "Warming the page cache (archive, tar and names list read once) ..."
  cat "$vfs" "$tar" "$names" >/dev/null

  if [ "$VERIFY" = 1 ]; then
    echo "Checking that the commands write the same tree (this is also the warm-up round) ..."
    rm -rf "$out" "$DATA/check"
    mkdir -p "$out/run" "$DATA/check"
    sh -c "$cmd_vfs" >/dev/null
    mv "$out/run" "$DATA/check/vfsunpack"
    mkdir -p "$out/run"
    sh -c "$cmd_tar"
    diff -r -q "$DATA/check/vfsunpack" "$out/run"
    rm -rf "$out/run" && mkdir -p "$out/run"
    sh -c "$cmd_py"
    diff -r -q "$DATA/check/vfsunpack" "$out/run"
    rm -rf "$out/run" && mkdir -p "$out/run"
    sh -c "$cmd_min2"
    diff -r -q "$DATA/check/vfsunpack" "$out/run"
    rm -rf "$out" "$DATA/check"
    echo "Same files, same bytes."
  fi

  rm -rf "$results" && mkdir -p "$results"
  # Timing on a busy machine measures the other work too; say so rather than hide it.
  local load
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "$load" >"$results/load.txt"
  if awk -v l="${load%% *}" 'BEGIN { exit !(l > 0.5) }'; then
    echo "Warning: load average $load before timing; other work on this machine makes the figures noisy." >&2
  fi
  local round commands
  for round in $(seq 1 "$rounds"); do
    # Turn the order round by round, so that no command always follows the same one.
    local all=(-n vfsunpack "$cmd_vfs" -n tar "$cmd_tar" -n python "$cmd_py" -n minimal-1 "$cmd_min1" \
      -n minimal-2 "$cmd_min2")
    local turn=$(( (round - 1) % 5 * 3 ))
    commands=("${all[@]:turn}" "${all[@]:0:turn}")
    echo "Round $round of $rounds"
    hyperfine -N --style basic --runs 1 --prepare "$prepare" --export-json "$results/round-$round.json" \
      "${commands[@]}" >/dev/null
  done

  echo "Peak memory of vfsunpack extract (/usr/bin/time -v) ..."
  sh -c "rm -rf \"$out\" && mkdir -p \"$out/run\" && sync"
  sh -c "/usr/bin/time -v $cmd_vfs" >/dev/null 2>"$results/time-v.txt"
  rm -rf "$out"
  stat -c %s "$names" >"$results/names-bytes.txt"
  cp "$DATA/$profile.stamp" "$results/stamp.txt"
}

# The inputs of the guess benchmark, in RESULTS: word lists of 100 folders and 300 stems, an
# archive of 20,000 entries named by the list and 20 that only the two templates make (ten
# each), the mixed names list with the named ones added, and the unknown hashes.
make_guess_inputs() {
  local results=$1 tree=$DATA/guess-tree
  rm -rf "$tree" && mkdir -p "$tree"
  python3 - "$results" "$tree" <<'PY'
import os, random, string, sys
results, tree = sys.argv[1], sys.argv[2]
rng = random.Random(21)
syllables = "ka ri mo ta lu ne so vi da pe ro gu fa li be no".split()
def fill(words, count):
    while len(words) < count:
        word = "".join(rng.choice(syllables) for _ in range(rng.randint(2, 4)))
        if word not in words:
            words.append(word)
    return words
folders = fill("common town harbour forest caves castle hill npc player weather water props menu boss intro night "
               "market mill bridge ruins".split(), 100)
stems = fill("rock tree wall door step wind fire coin cart sword lamp rope cloud bell fish boat".split(), 300)
planted = set()
while len(planted) < 10:
    planted.add("textures/%s/%s_%04d.dds" % (rng.choice(folders), rng.choice(stems), rng.randrange(10000)))
while len(planted) < 20:
    planted.add("".join(rng.choice(string.ascii_lowercase) for _ in range(6)) + ".lua")
known = ["data/known/k%05d.bin" % i for i in range(20000)]
for name, words in (("folders", folders), ("stems", stems), ("known.list", known), ("planted", sorted(planted))):
    with open(os.path.join(results, name), "w") as out:
        out.write("".join(w + "\n" for w in words))
for name in sorted(planted) + known:
    path = os.path.join(tree, name)
    os.makedirs(os.path.dirname(path) or tree, exist_ok=True)
    with open(path, "wb") as out:
        out.write(name.encode())
PY
  cat "$DATA/mixed.names" "$results/known.list" >"$results/guess.names"
  "$BIN/vfsunpack" pack "$tree" "$results/guess.vfs" --names "$results/guess.names" --quiet >/dev/null 2>&1
  rm -rf "$tree"
  "$BIN/vfsunpack" unknown "$results/guess.vfs" --names "$results/guess.names" 2>/dev/null | cut -f1 >"$results/unknown.hashes"
}

# guess on one template against the simple program: the same finds (the same hashes found, each
# text guess prints among the simple program's), then guess timed, names list loading included.
run_guess() {
  local results=$1 label=$2 rounds=$3 template=$4
  shift 4
  local words=("$@") args=() w
  for w in "${words[@]}"; do args+=(--words "$w"); done
  "$BIN/simple_guess" "$template" "$results/unknown.hashes" "${words[@]}" >"$results/simple-$label.out" \
    2>"$results/simple-$label.err"
  "$BIN/vfsunpack" guess "$results/guess.vfs" --names "$results/guess.names" --template "$template" "${args[@]}" \
    >"$results/guess-$label.out" 2>"$results/guess-$label.err"
  python3 - "$results" "$label" <<'PY'
import os, sys
folder, label = sys.argv[1], sys.argv[2]
def fnv(text):
    h = 0x811C9DC5
    for b in text.encode():
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h
simple = [line.rstrip("\n").split("\t", 1) for line in open(os.path.join(folder, "simple-" + label + ".out"))]
finds = [line.rstrip("\n") for line in open(os.path.join(folder, "guess-" + label + ".out"))]
planted = [p.rstrip("\n") for p in open(os.path.join(folder, "planted"))]
texts = {text for _, text in simple}
found = {fnv(f) for f in finds}
same = {int(h, 16) for h, _ in simple} == found and set(finds) <= texts and len(set(finds)) == len(finds)
print("%s: %d finds (the hashes of %d planted names among them), the simple program's %d candidates on the same "
      "%d hashes: %s" % (label, len(finds), sum(fnv(p) in found for p in planted if p in texts), len(simple),
                         len(finds), "the same finds" if same else "DIFFERENT FINDS"))
if not same:
    sys.exit(1)
PY
  hyperfine -N --style basic --runs "$rounds" --export-json "$results/guess-$label.json" -n "guess $label" \
    "$BIN/vfsunpack guess $results/guess.vfs --names $results/guess.names --template '$template' ${args[*]}" >/dev/null
}

# The name search: on the mixed archive, scan against extract; guess on two templates against
# the simple program.
run_search() {
  local rounds=$1
  local vfs=$DATA/mixed.vfs names=$DATA/mixed.names out=$DATA/out results=$DATA/results-search
  rm -rf "$results" && mkdir -p "$results"
  local cmd_scan="\"$BIN/vfsunpack\" scan \"$vfs\" --names \"$names\""
  local cmd_extract="\"$BIN/vfsunpack\" extract \"$vfs\" --names \"$names\" --out \"$out/run\" --quiet"
  say "Name search on the mixed profile"
  cat "$vfs" "$names" >/dev/null
  hyperfine -N --style basic --runs "$rounds" --export-json "$results/scan.json" -n scan "$cmd_scan" >/dev/null
  hyperfine -N --style basic --runs "$rounds" --prepare "sh -c 'rm -rf \"$out\" && mkdir -p \"$out/run\" && sync'" \
    --export-json "$results/extract.json" -n extract "$cmd_extract" >/dev/null
  rm -rf "$out"
  echo "Making the guess archive and checking guess's finds against the simple program's ..."
  make_guess_inputs "$results"
  cat "$results/guess.vfs" "$results/guess.names" >/dev/null
  run_guess "$results" textures "$rounds" 'textures/{words}/{words2}_{0000..9999}.dds' "$results/folders" "$results/stems"
  run_guess "$results" letters "$rounds" '{a..z}{a..z}{a..z}{a..z}{a..z}{a..z}.lua'
  echo "The template search's ways on one thread, against the archive's 20,020 hashes:"
  "$BIN/vfsunpack" list "$results/guess.vfs" --names - </dev/null 2>/dev/null | cut -f1 | sed 's|^__Unknown/||' \
    >"$results/entry.hashes"
  echo "textures/{words}/{words2}_{0000..9999}.dds"
  "$BIN/candidate_search_bench" "$results/entry.hashes" 'textures/{words}/{words2}_{0000..9999}.dds' \
    "$results/folders" "$results/stems"
  echo "{a..z}{a..z}{a..z}{a..z}{a..z}{a..z}.lua"
  "$BIN/candidate_search_bench" "$results/entry.hashes" '{a..z}{a..z}{a..z}{a..z}{a..z}{a..z}.lua'
  python3 - "$results" <<'PY'
import json, os, re, statistics, sys
folder = sys.argv[1]
med = lambda name: statistics.median(json.load(open(os.path.join(folder, name + ".json")))["results"][0]["times"])
scan, extract = med("scan"), med("extract")
print("scan %.3f s, extract %.3f s: scan reads at %.2f times the speed of extract (at least 0.5: %s)"
      % (scan, extract, extract / scan, "met" if extract / scan >= 0.5 else "MISSED"))
for label in ("textures", "letters"):
    tried, seconds, rate = re.match(r"(\d+) candidates in ([\d.]+) s: ([\d.]+)",
                                    open(os.path.join(folder, "simple-%s.err" % label)).read()).groups()
    simple = int(tried) / float(seconds)
    guess = med("guess-" + label)
    print("guess %s: %d candidates in %.3f s, names list loading included: %.0f million a second; the simple program "
          "%.1f million a second (its loop alone, %.2f s): %.1f times (at least 20: %s)"
          % (label, int(tried), guess, int(tried) / guess / 1e6, simple / 1e6, float(seconds),
             int(tried) / guess / simple, "met" if int(tried) / guess >= 20 * simple else "MISSED"))
PY
}

# Repacking on the mixed archive: pack of its extracted tree against its extraction.
run_pack() {
  local rounds=$1
  local vfs=$DATA/mixed.vfs names=$DATA/mixed.names tree=$DATA/pack-tree out=$DATA/out results=$DATA/results-pack
  rm -rf "$results" "$tree" "$out" && mkdir -p "$results"
  local cmd_extract="\"$BIN/vfsunpack\" extract \"$vfs\" --names \"$names\" --out \"$out/run\" --quiet"
  local cmd_pack="\"$BIN/vfsunpack\" pack \"$tree\" \"$out/new.vfs\" --like \"$vfs\" --names \"$names\" --quiet"
  say "Repacking the mixed profile"
  cat "$vfs" "$names" >/dev/null
  "$BIN/vfsunpack" extract "$vfs" --names "$names" --out "$tree" --quiet >/dev/null
  mkdir -p "$out"
  sh -c "$cmd_pack" >/dev/null
  if [ "$VERIFY" = 1 ]; then
    echo "Checking the round trip: the same hashes and sizes in the same order, the same tree back ..."
    "$BIN/vfsunpack" list "$vfs" --names "$names" --json |
      python3 -c 'import json,sys; [print(e["hash"], e["size"]) for e in json.load(sys.stdin)]' >"$results/old-table"
    "$BIN/vfsunpack" list "$out/new.vfs" --names "$names" --json |
      python3 -c 'import json,sys; [print(e["hash"], e["size"]) for e in json.load(sys.stdin)]' >"$results/new-table"
    cmp "$results/old-table" "$results/new-table"
    "$BIN/vfsunpack" extract "$out/new.vfs" --names "$names" --out "$out/again" --quiet >/dev/null
    diff -r -q "$tree" "$out/again"
    echo "Same table, same tree."
  fi
  rm -rf "$out"
  find "$tree" -type f -exec cat {} + >/dev/null  # the tree's files in the page cache, as the archive is
  local prepare="sh -c 'rm -rf \"$out\" && mkdir -p \"$out/run\" && sync'"
  local round
  for round in $(seq 1 "$rounds"); do
    if [ $(( round % 2 )) = 1 ]; then
      hyperfine -N --style basic --runs 1 --prepare "$prepare" --export-json "$results/round-$round.json" \
        -n pack "$cmd_pack" -n extract "$cmd_extract" >/dev/null
    else
      hyperfine -N --style basic --runs 1 --prepare "$prepare" --export-json "$results/round-$round.json" \
        -n extract "$cmd_extract" -n pack "$cmd_pack" >/dev/null
    fi
  done
  rm -rf "$out" "$tree"
  python3 - "$results" "$rounds" <<'PY'
import json, os, statistics, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
times = {"pack": [], "extract": []}
for r in range(1, rounds + 1):
    for result in json.load(open(os.path.join(folder, "round-%d.json" % r)))["results"]:
        times[result["command"]].append(result["times"][0])
pack, extract = statistics.median(times["pack"]), statistics.median(times["extract"])
print("pack %.3f s, extract %.3f s (medians of %d rounds): pack takes %.2f times the time of extract (at most 1: %s)"
      % (pack, extract, rounds, pack / extract, "met" if pack <= extract else "MISSED"))
PY
}

main() {
  local targets=("$@") t
  [ ${#targets[@]} -eq 0 ] && targets=(micro small mixed large search pack)
  for t in "${targets[@]}"; do
    case $t in micro | small | mixed | large | search | pack) ;; *) echo "usage: bench/run.sh [micro] [small] [mixed] [large] [search] [pack]" >&2; exit 2 ;; esac
  done

  local started=$SECONDS
  install_missing
  build_tools
  mkdir -p "$DATA"

  local profiles=()
  rm -f "$DATA/micro.json"
  for t in "${targets[@]}"; do
    if [ "$t" = micro ]; then
      say "Names index micro-benchmarks"
      # Debian builds Google Benchmark itself without NDEBUG, so it warns of a DEBUG library; the
      # code measured here is our own, built RelWithDebInfo.
      echo "(A warning of a DEBUG library below concerns Debian's Google Benchmark, not the code measured.)"
      rm -f "$DATA/micro.json"
      "$BIN/names_index_bench" --benchmark_counters_tabular=true \
        --benchmark_out="$DATA/micro.json" --benchmark_out_format=json
      continue
    fi
    if [ "$t" = pack ]; then
      check_space mixed
      generate mixed
      run_pack "${BENCH_RUNS:-6}"
      [ "$KEEP" != 1 ] && rm -f "$DATA/mixed.vfs" "$DATA/mixed.tar" "$DATA/mixed.names" "$DATA/mixed.stamp"
      continue
    fi
    if [ "$t" = search ]; then
      check_space mixed
      generate mixed
      run_search "${BENCH_RUNS:-5}"
      [ "$KEEP" != 1 ] && rm -f "$DATA/mixed.vfs" "$DATA/mixed.tar" "$DATA/mixed.names" "$DATA/mixed.stamp"
      continue
    fi
    check_space "$t"
    generate "$t"
    local rounds=${BENCH_RUNS:-}
    if [ -z "$rounds" ]; then
      case $t in small) rounds=10 ;; mixed) rounds=8 ;; large) rounds=4 ;; esac
    fi
    run_profile "$t" "$rounds"
    profiles+=("$t")
    if [ "$KEEP" != 1 ]; then
      rm -f "$DATA/$t.vfs" "$DATA/$t.tar" "$DATA/$t.names" "$DATA/$t.stamp"
    fi
  done

  if [ ${#profiles[@]} -gt 0 ] || [ -f "$DATA/micro.json" ]; then
    say "Results (warm page cache: inputs read once before; median of the rounds; each run into a fresh empty folder)"
    python3 "$ROOT/bench/report.py" "$DATA" "${profiles[@]}" | tee "$DATA/table.txt"
  fi
  say "bench/run.sh took $(( SECONDS - started )) s"
}

main "$@"
