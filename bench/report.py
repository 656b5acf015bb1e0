#!/usr/bin/env python3
"""Prints the table of bench/run.sh from what it left in DATA: usage: report.py DATA PROFILE..."""
import glob, json, os, re, statistics, sys

MIB = 1024 * 1024


def rounds(folder):
    """Wall-clock and CPU (user + system) seconds of each command, one value per round."""
    times, cpu = {}, {}
    for path in sorted(glob.glob(os.path.join(folder, "round-*.json"))):
        for result in json.load(open(path))["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
            cpu.setdefault(result["command"], []).append(result["user"] + result["system"])
    return times, cpu


def peak_rss_kib(folder):
    text = open(os.path.join(folder, "time-v.txt")).read()
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))


def stamp_field(folder, key):
    match = re.search(r"\b%s=(\d+)" % key, open(os.path.join(folder, "stamp.txt")).read())
    return int(match.group(1)) if match else 0


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    data, profiles = sys.argv[1], sys.argv[2:]
    rows, checks, rss = [], [], {}
    header = ("profile", "entries", "files", "GiB", "rounds", "vfsunpack", "tar -xf", "python",
              "vfs/tar", "vfs/python", "cpu vfs/tar", "peak RSS", "RSS limit",
              "min 1t", "min 2t", "vfs/min 2t")
    for profile in profiles:
        folder = os.path.join(data, "results-" + profile)
        times, cpu = rounds(folder)
        med = {name: statistics.median(values) for name, values in times.items()}
        cpu_med = {name: statistics.median(values) for name, values in cpu.items()}
        spread = {name: (min(values), max(values)) for name, values in times.items()}
        peak = peak_rss_kib(folder) / 1024
        names_mib = int(open(os.path.join(folder, "names-bytes.txt")).read()) / MIB
        limit = 32 + 2 * names_mib
        rss[profile] = peak
        vt, vp = med["vfsunpack"] / med["tar"], med["vfsunpack"] / med["python"]
        rows.append((profile, str(stamp_field(folder, "entries")), str(stamp_field(folder, "files")),
                     "%.2f" % (stamp_field(folder, "file_bytes") / (1024 * MIB)), str(len(times["vfsunpack"])),
                     "%.3f s" % med["vfsunpack"], "%.3f s" % med["tar"], "%.3f s" % med["python"],
                     "%.3f" % vt, "%.3f" % vp, "%.3f" % (cpu_med["vfsunpack"] / cpu_med["tar"]),
                     "%.1f MiB" % peak, "%.1f MiB" % limit,
                     "%.3f s" % med["minimal-1"], "%.3f s" % med["minimal-2"],
                     "%.3f" % (med["vfsunpack"] / med["minimal-2"])))
        floor = med["vfsunpack"] / med["minimal-2"]
        checks.append("%s: vfsunpack/minimal extractor on 2 threads %.3f <= 1.2: %s"
                      % (profile, floor, verdict(floor <= 1.2)))
        tar_target = 1.1 if profile == "large" else 1.0
        checks.append("%s: vfsunpack/tar %.3f <= %.1f: %s" % (profile, vt, tar_target, verdict(vt <= tar_target)))
        if profile == "small":
            checks.append("small: vfsunpack/python %.3f <= 0.5: %s" % (vp, verdict(vp <= 0.5)))
        checks.append("%s: peak RSS %.1f MiB < 32 MiB + 2 x names (%.1f MiB): %s"
                      % (profile, peak, limit, verdict(peak < limit)))
        for name in ("vfsunpack", "tar", "python", "minimal-1", "minimal-2"):
            low, high = spread[name]
            checks.append("%s: %s runs from %.3f s to %.3f s (median CPU time %.3f s)"
                          % (profile, name, low, high, cpu_med[name]))
        load = os.path.join(folder, "load.txt")
        if os.path.exists(load):
            checks.append("%s: load average before timing: %s" % (profile, open(load).read().strip()))
    if "mixed" in rss and "large" in rss:
        delta = abs(rss["large"] - rss["mixed"])
        checks.append("peak RSS mixed vs large differs by %.2f MiB <= 2 MiB: %s" % (delta, verdict(delta <= 2)))

    if rows:
        widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
        for row in [header] + rows:
            print("  ".join(cell.rjust(widths[i]) if i else cell.ljust(widths[i]) for i, cell in enumerate(row)))
        print()

    micro = os.path.join(data, "micro.json")
    if os.path.exists(micro):
        bench = {b["name"]: b for b in json.load(open(micro))["benchmarks"] if b.get("run_type") != "aggregate"}
        for kind in ("BM_Find/hit", "BM_Find/miss", "BM_FindNameByHash/hit", "BM_FindNameByHash/miss"):
            small, large = bench.get(kind + "/1000"), bench.get(kind + "/1000000")
            if small and large:
                ratio = large["real_time"] / small["real_time"]
                checks.append("%s: %.1f ns in 1,000 names, %.1f ns in 1,000,000: ratio %.2f <= 2: %s"
                              % (kind, small["real_time"], large["real_time"], ratio, verdict(ratio <= 2)))
        build = bench.get("BM_BuildHashIndex/1000000")
        if build:
            per_name = build["per_name"] * 1e9
            checks.append("index build: %.1f ns per name <= 200: %s" % (per_name, verdict(per_name <= 200)))

    for line in checks:
        print(line)


if __name__ == "__main__":
    main()
