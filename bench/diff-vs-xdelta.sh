#!/usr/bin/env bash
# Whole-process speed and peak memory of `vostrel-cli diff` against reading
# both images (cat A B > /dev/null, the floor) and against general-purpose
# delta makers writing their patches of the same pair (xdelta3 -e, bsdiff).
#
# Usage: bench/diff-vs-xdelta.sh [-n RUNS] [--changes "1000 100000"] [--no-bsdiff]
#                                [--keep] [PATH/TO/vostrel-cli]
#
# Without a path it uses build/release/bin/vostrel-cli and builds it with the
# release preset when it is missing. The data (a 64 MiB pseudo-random image
# and, per row, a copy with N runs of 1 to 16 complemented bytes at distinct,
# non-overlapping random offsets) is generated into a temporary folder under
# $TMPDIR (or /tmp), removed at the end unless --keep is given; the outputs
# are written there too.
#
# Contenders, each one whole process over a warm page cache:
#   cat A B > /dev/null            the floor: both images read
#   vostrel-cli diff A B > P       the plugin to standard output, a file
#   vostrel-cli diff A B -o P      the plugin through the safe save, which
#                                  flushes it to the disk before it replaces P
#   xdelta3 -e -s A B D            xdelta3's delta
#   bsdiff A B D                   bsdiff's patch (slow: at most 3 runs a row)
# Before timing, the plugin is checked: `vostrel-cli patch A P -o X` must give
# B byte for byte. The tools take turns round by round (one warm-up round,
# then RUNS rounds, default 11). The table shows each tool's median wall time
# and its ratio to the floor, the median CPU time (user + system) and the peak
# memory (the largest max RSS of three more runs under /usr/bin/time).
#
# Targets, judged on the median wall time of `diff > P` (no flush, as the
# others): at most 2 x the floor, and at most half of xdelta3's and bsdiff's.
# Exit status: 0 every target met, 1 a target missed, 2 setup error.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
runs=11
changes="1000 100000"
with_bsdiff=1
keep=0
cli=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --changes) changes="$2"; shift 2 ;;
    --no-bsdiff) with_bsdiff=0; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "diff-vs-xdelta.sh: unknown option $1" >&2; exit 2 ;;
    *) cli="$1"; shift ;;
  esac
done

die() { echo "diff-vs-xdelta.sh: $*" >&2; exit 2; }
# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

# shellcheck disable=SC2086 # one count per word
check_counts "$runs" 1000000 $changes
require_tools python3 cat xdelta3 /usr/bin/time
if [[ $with_bsdiff == 1 ]]; then require_tools bsdiff; fi

cli="$(resolve_cli "$cli")"
make_workspace diff-vs-xdelta

status=0
VOSTREL_REPO="$repo" python3 - "$work" "$cli" "$runs" "$with_bsdiff" $changes <<'PYTHON' || status=$?
import os
import random
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.environ["VOSTREL_REPO"], "bench"))
import bench
from bench import fail, load, note, spawn

bench.name = "diff-vs-xdelta.sh"
work, cli, runs, with_bsdiff = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1"
counts = [int(n) for n in sys.argv[5:]]
MIB = 1 << 20
SIZE = 64 * MIB
BSDIFF_RUNS = 3  # a bsdiff of 64 MiB takes about a minute
FLOOR_TARGET = 2.0
PEER_LEAD = 0.5

image = os.path.join(work, "a.bin")
out = os.path.join(work, "out.vrx")
rss_file = os.path.join(work, "rss.txt")


def write_pair(n):
    patched = os.path.join(work, f"b_{n}.bin")
    rng = random.Random(n * 7919)
    with open(image, "rb") as f:
        data = bytearray(f.read())
    slot = SIZE // n
    for i in range(n):
        length = rng.randint(1, 16)
        at = i * slot + rng.randrange(slot - length + 1)
        data[at:at + length] = bytes(b ^ 0xFF for b in data[at:at + length])
    with open(patched, "wb") as f:
        f.write(data)
    return patched


NAMES = {"cat": "cat A B > /dev/null", "stdout": "vostrel-cli diff > P", "save": "vostrel-cli diff -o P",
         "xdelta3": "xdelta3 -e", "bsdiff": "bsdiff"}
TOOLS = ["cat", "stdout", "save", "xdelta3", "bsdiff"]


def command(tool, patched):
    """(argv, stdout file) of one run."""
    return {
        "cat": (["cat", image, patched], os.devnull),
        "stdout": ([cli, "diff", image, patched], out),
        "save": ([cli, "diff", image, patched, "-o", out], os.devnull),
        "xdelta3": (["xdelta3", "-e", "-f", "-s", image, patched, out], os.devnull),
        "bsdiff": (["bsdiff", image, patched, out], os.devnull),
    }[tool]


def run(tool, patched, measure_memory=False):
    """(wall seconds, CPU seconds) of one run, or with measure_memory its max RSS in KiB."""
    if os.path.exists(out):
        os.unlink(out)
    argv, stdout = command(tool, patched)
    wall, cpu, rss = spawn(argv, stdout=stdout, rss_file=rss_file if measure_memory else None)
    return rss if measure_memory else (wall, cpu)


note(f"Machine load before: {load()}")
note(f"Generating a 64 MiB image in {work} ...")
rng = random.Random(20240612)
with open(image, "wb") as f:
    data = bytearray(rng.randbytes(SIZE))
    data[16] = 0x31
    f.write(data)
pairs = {n: write_pair(n) for n in counts}

# The plugin must make B of A, through stdout and through -o alike.
for n, patched in pairs.items():
    note(f"Checking the plugin of {n:,} runs with vostrel-cli patch ...")
    run("stdout", patched)
    with open(out, "rb") as f:
        printed = f.read()
    run("save", patched)
    with open(out, "rb") as f:
        if f.read() != printed:
            fail("diff -o and diff > P wrote different plugins")
    made = os.path.join(work, "made.bin")
    subprocess.run([cli, "patch", image, out, "-o", made], check=True, stdout=subprocess.DEVNULL)
    if subprocess.run(["cmp", "-s", made, patched]).returncode != 0:
        fail(f"the plugin of {n:,} runs does not make the patched image")
    os.unlink(made)

tools = [t for t in TOOLS if with_bsdiff or t != "bsdiff"]
results, peak = {}, {}
for n, patched in pairs.items():
    note(f"Timing {n:,} runs: {runs} interleaved rounds after a warm-up round (load {load()}) ...")
    for round_ in range(runs + 1):
        for tool in tools:
            if tool == "bsdiff" and round_ > BSDIFF_RUNS:
                continue
            measured = run(tool, patched)
            if round_ > 0:
                results.setdefault((tool, n), []).append(measured)
    for tool in tools:
        peak[(tool, n)] = max(run(tool, patched, measure_memory=True) for _ in range(1 if tool == "bsdiff" else 3))
if os.path.exists(out):
    os.unlink(out)

missed = []
print()
print(f"vostrel-cli: {cli}")
print(f"data and outputs in {work}; warm page cache, whole processes; machine load at the end: {load()}")
for n in counts:
    floor = statistics.median(w for w, _ in results[("cat", n)])
    floor_cpu = statistics.median(c for _, c in results[("cat", n)])
    mine = statistics.median(w for w, _ in results[("stdout", n)])
    print()
    print(f"64 MiB, {n:,} differing runs")
    print(f"  {'tool':<24}{'runs':>5}{'median ms':>10}{'min ms':>8}{'max ms':>8}{'x floor':>8}{'CPU ms':>9}"
          f"{'peak MiB':>10}   target")
    for tool in tools:
        walls = [w for w, _ in results[(tool, n)]]
        wall = statistics.median(walls)
        cpu = statistics.median(c for _, c in results[(tool, n)])
        verdict = ""
        if tool == "stdout":
            ok = wall <= FLOOR_TARGET * floor
            verdict = f"<= {FLOOR_TARGET:g} x floor: {'met' if ok else 'MISSED'}"
            if not ok:
                missed.append(f"{n:,} runs: vostrel-cli diff takes {wall / floor:.2f} x the floor")
        if tool in ("xdelta3", "bsdiff"):
            ok = mine <= PEER_LEAD * wall
            verdict = f"vostrel-cli <= {PEER_LEAD:g} x this: {'met' if ok else 'MISSED'} ({mine / wall:.3f})"
            if not ok:
                missed.append(f"{n:,} runs: vostrel-cli diff takes {mine / wall:.2f} x {NAMES[tool]}")
        print(f"  {NAMES[tool]:<24}{len(walls):>5}{wall * 1e3:>10.1f}{min(walls) * 1e3:>8.1f}{max(walls) * 1e3:>8.1f}"
              f"{wall / floor:>8.2f}{cpu * 1e3:>9.1f}{peak[(tool, n)] / 1024:>10.1f}   {verdict}")

# Memory does not follow the image: the same 1,000 runs on an image 8 times
# the size.
big = os.path.join(work, "big_a.bin")
big_patched = os.path.join(work, "big_b.bin")
note("Generating a 512 MiB pair for the memory row ...")
with open(big, "wb") as fa, open(big_patched, "wb") as fb:
    for piece in range(8):
        chunk = bytearray(rng.randbytes(SIZE))
        fa.write(chunk)
        for i in range(125):
            at = rng.randrange(SIZE - 16)
            chunk[at:at + 8] = bytes(b ^ 0xFF for b in chunk[at:at + 8])
        fb.write(chunk)
argv = ["/usr/bin/time", "-f", "%M %e", "-o", rss_file, cli, "diff", big, big_patched, "-o", out]
subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
with open(rss_file) as f:
    big_rss, big_wall = f.read().split()[-2:]
print()
print(f"512 MiB, 1,000 differing runs, vostrel-cli diff -o P once: {float(big_wall) * 1e3:.0f} ms, "
      f"peak {int(big_rss) / 1024:.1f} MiB")
os.unlink(big)
os.unlink(big_patched)

print()
if missed:
    print("Targets missed:")
    for line in missed:
        print("  " + line)
    sys.exit(1)
print("Every target met.")
PYTHON
exit "$status"
