#!/usr/bin/env bash
# Whole-process speed and peak memory of `vostrel-cli patch -o` against copying
# the image with cp (the I/O floor) and against general-purpose patchers
# applying the same changes (cp + xxd -r, xdelta3 -d, bspatch).
#
# Usage: bench/cli-vs-cp.sh [-n RUNS] [--changes "1000 10000 100000"] [--no-gib]
#                           [--no-bsdiff] [--back-to-back] [--keep] [PATH/TO/vostrel-cli]
#
# Without a path it uses build/release/bin/vostrel-cli and builds it with the
# release preset when it is missing. The data (a 64 MiB image and, unless
# --no-gib, a 1 GiB one, the plugins and the other tools' patch files) is
# generated into a temporary folder under $TMPDIR (or /tmp) and removed at the
# end unless --keep is given; the outputs are written there too, so $TMPDIR
# chooses the file system measured.
#
# Rows: 1,000, 10,000 and 100,000 changes (--changes) on the 64 MiB image and
# 1,000 changes on the 1 GiB one. Every run is one whole process (two for
# cp + xxd and cp + sync) that reads the image, applies the changes
# (vostrel-cli also verifies each one) and writes the patched image to a new
# file, over a warm page cache. The tools take turns round by round (one
# warm-up round, then RUNS rounds, default 11), which spreads a changing
# machine load evenly; --back-to-back runs each tool's runs one after another
# instead. Each tool's output is compared with the expected image before
# timing.
#
# The table shows each tool's median wall time and its ratio to cp's, the
# median CPU time (user + system) as a cross-check on a busy machine, and the
# peak memory (the largest max RSS of three more runs under /usr/bin/time, of
# the largest process for cp + xxd and cp + sync). `cp + sync` is cp followed
# by a flush of the copy to the disk: vostrel-cli -o flushes its output before
# it replaces OUT, which none of the other tools does.
#
# Exit status: 0 every target met, 1 a target missed, 2 setup error.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
runs=11
changes="1000 10000 100000"
with_gib=1
with_bsdiff=1
interleave=1
keep=0
cli=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --changes) changes="$2"; shift 2 ;;
    --no-gib) with_gib=0; shift ;;
    --no-bsdiff) with_bsdiff=0; shift ;;
    --back-to-back) interleave=0; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,33p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "cli-vs-cp.sh: unknown option $1" >&2; exit 2 ;;
    *) cli="$1"; shift ;;
  esac
done

die() { echo "cli-vs-cp.sh: $*" >&2; exit 2; }
# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

# shellcheck disable=SC2086 # one count per word
check_counts "$runs" 1000000 $changes
require_tools python3 cp sync xxd xdelta3 /usr/bin/time
if [[ $with_bsdiff == 1 ]]; then
  command -v bsdiff >/dev/null && command -v bspatch >/dev/null || die "bsdiff/bspatch are missing (scripts/install-deps installs them)"
fi

cli="$(resolve_cli "$cli")"
make_workspace cli-vs-cp

status=0
VOSTREL_REPO="$repo" python3 - "$work" "$cli" "$runs" "$with_bsdiff" "$interleave" "$with_gib" $changes <<'PYTHON' || status=$?
import os
import random
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.environ["VOSTREL_REPO"], "scripts"))
sys.path.insert(0, os.path.join(os.environ["VOSTREL_REPO"], "bench"))
import bench
from bench import fail, load, note, spawn
from vrx import plugin_bytes

bench.name = "cli-vs-cp.sh"

work, cli, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
with_bsdiff, interleave, with_gib = sys.argv[4] == "1", sys.argv[5] == "1", sys.argv[6] == "1"
counts = [int(n) for n in sys.argv[7:]]
MIB = 1 << 20
PIECE = 16 * MIB
BSDIFF_TIMEOUT = 900  # seconds; bsdiff needs about 17 times the image in memory
BSDIFF_LARGEST = 64 * MIB  # bsdiff of the 1 GiB image would need some 17 GiB
# Targets, by change count on 64 MiB: vostrel-cli at most this many times cp.
CP_TARGET = {1000: 1.0, 100000: 2.0}
XXD_LEAD = 0.8  # vostrel-cli at most this many times cp + xxd -r, in every row
GIB_RSS_LIMIT_KIB = 64 << 10

out = os.path.join(work, "out.bin")
rss_file = os.path.join(work, "rss.txt")


# --- Data. Each image is pseudo-random with a known CID at offset 16, so that
# no warning is shown. A row's changes are 1 to 16 bytes at distinct,
# non-overlapping random offsets, listed in random order; each replaces the
# bytes by their complement.
class Row:
    def __init__(self, label, image, size, n):
        self.label, self.image, self.size, self.n = label, image, size, n
        tag = f"{label}_{n}"
        self.plugin = os.path.join(work, f"plugin_{tag}.vrx")
        self.xxd = os.path.join(work, f"patch_{tag}.xxd")
        self.delta = os.path.join(work, f"delta_{tag}.xd3")
        self.bsdiff = os.path.join(work, f"bsdiff_{tag}.patch")
        self.patched = os.path.join(work, f"patched_{tag}.bin")
        self.missing = {}  # tool -> why it is left out

    def name(self):
        return f"{self.n:,} changes on {self.label}"


def write_image(path, size, seed):
    rng = random.Random(seed)
    with open(path, "wb") as f:
        for start in range(0, size, PIECE):
            piece = bytearray(rng.randbytes(min(PIECE, size - start)))
            if start == 0:
                piece[16] = 0x31
            f.write(piece)


def make_row(row):
    rng = random.Random(row.n * 7919 + row.size)
    slot = row.size // row.n
    changes = []
    for i in range(row.n):
        length = rng.randint(1, 16)
        changes.append((i * slot + rng.randrange(slot - length + 1), length))
    rng.shuffle(changes)

    fields = [("Author", "bench"), ("Ported", ""), ("info", f"{row.n} changes"), ("Description", "")]
    written = []
    dump = []
    subprocess.run(["cp", "--reflink=never", row.image, row.patched], check=True)
    with open(row.image, "rb") as image, open(row.patched, "r+b") as patched:
        for index, (offset, length) in enumerate(changes):
            image.seek(offset)
            old = image.read(length)
            new = bytes(b ^ 0xFF for b in old)
            patched.seek(offset)
            patched.write(new)
            written.append((offset, old, new))
            # xxd's own dump layout: address, then the bytes in groups of two.
            dump.append("%08x: %s\n" % (offset, " ".join(new[i:i + 2].hex() for i in range(0, length, 2))))
    with open(row.plugin, "wb") as f:
        f.write(plugin_bytes(fields, written))
    with open(row.xxd, "w") as f:
        f.writelines(dump)

    note(f"Making the xdelta3 delta for {row.name()} ...")
    subprocess.run(["xdelta3", "-e", "-f", "-s", row.image, row.patched, row.delta], check=True)
    if not with_bsdiff:
        row.missing["bspatch"] = "--no-bsdiff"
    elif row.size > BSDIFF_LARGEST:
        row.missing["bspatch"] = f"bsdiff needs some 17 times the image in memory to make the patch"
    else:
        note(f"Making the bsdiff patch for {row.name()} (slow) ...")
        start = time.perf_counter()
        try:
            subprocess.run(["bsdiff", row.image, row.patched, row.bsdiff], check=True, timeout=BSDIFF_TIMEOUT)
            note(f"  bsdiff took {time.perf_counter() - start:.1f} s")
        except subprocess.TimeoutExpired:
            row.missing["bspatch"] = f"bsdiff did not finish within {BSDIFF_TIMEOUT} s"


rows = []
note(f"Machine load before: {load()}")
image64 = os.path.join(work, "image_64MiB.bin")
note(f"Generating a 64 MiB image{' and a 1 GiB one' if with_gib else ''} in {work} ...")
write_image(image64, 64 * MIB, 20240601)
rows += [Row("64 MiB", image64, 64 * MIB, n) for n in counts]
if with_gib:
    image1g = os.path.join(work, "image_1GiB.bin")
    write_image(image1g, 1024 * MIB, 20240602)
    rows.append(Row("1 GiB", image1g, 1024 * MIB, 1000))
for row in rows:
    note(f"Writing the plugin, the xxd dump and the expected image for {row.name()} ...")
    make_row(row)


# --- The contenders: each a list of argv run one after the other (with the
# file given as standard input, if any), writing the patched image to `out`,
# which does not exist before the run.
NAMES = {"cp": "cp --reflink=never", "sync": "cp + sync", "cli": "vostrel-cli patch -o", "xxd": "cp + xxd -r",
         "xdelta3": "xdelta3 -d", "bspatch": "bspatch"}
TOOLS = ["cp", "sync", "cli", "xxd", "xdelta3", "bspatch"]


def commands(tool, row):
    copy = (["cp", "--reflink=never", row.image, out], None)
    return {
        "cp": [copy],
        "sync": [copy, (["sync", out], None)],
        "cli": [([cli, "patch", row.image, row.plugin, "-o", out], None)],
        "xxd": [copy, (["xxd", "-r", "-", out], row.xxd)],
        "xdelta3": [(["xdelta3", "-d", "-f", "-s", row.image, row.delta, out], None)],
        "bspatch": [(["bspatch", row.image, out, row.bsdiff], None)],
    }[tool]


def tools(row):
    return [tool for tool in TOOLS if tool not in row.missing]


def run(tool, row, measure_memory=False):
    """Runs one contender; returns (wall seconds, CPU seconds), or with
    measure_memory the largest max RSS of its processes in KiB."""
    if os.path.exists(out):
        os.unlink(out)
    cpu = 0.0
    rss = 0
    start = time.perf_counter()
    for argv, stdin in commands(tool, row):
        _, used, most = spawn(argv, stdin=stdin, rss_file=rss_file if measure_memory else None)
        cpu += used
        rss = max(rss, most)
    return rss if measure_memory else (time.perf_counter() - start, cpu)


def same_file(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(MIB), fb.read(MIB)
            if x != y:
                return False
            if not x:
                return True


for row in rows:
    for tool in tools(row):
        run(tool, row)
        expected = row.image if tool in ("cp", "sync") else row.patched
        if not same_file(out, expected):
            fail(f"{NAMES[tool]} wrote a wrong image with {row.name()}")

results = {}
peak = {}
for row in rows:
    if interleave:
        note(f"Timing {row.name()}: {runs} interleaved rounds after a warm-up round (load {load()}) ...")
        order = [tool for _ in range(runs + 1) for tool in tools(row)]
    else:
        note(f"Timing {row.name()}: one warm-up run and {runs} runs per tool, back to back (load {load()}) ...")
        order = [tool for tool in tools(row) for _ in range(runs + 1)]
    warmed = set()
    for tool in order:
        measured = run(tool, row)
        if tool in warmed:
            results.setdefault((tool, row.name()), []).append(measured)
        warmed.add(tool)
    for tool in tools(row):
        peak[(tool, row.name())] = max(run(tool, row, measure_memory=True) for _ in range(3))
if os.path.exists(out):
    os.unlink(out)

# --- The table.
missed = []
print()
print(f"vostrel-cli: {cli}")
print(f"data and outputs in {work} ({subprocess.run(['df', '--output=fstype', work], capture_output=True, text=True).stdout.split()[-1]})")
print(f"{runs} runs per tool, {'interleaved' if interleave else 'back to back'}, warm page cache, whole processes:")
print("read the image, apply (vostrel-cli: and verify) the changes, write the patched image to a new file.")
print(f"Machine load at the end: {load()}")
for row in rows:
    key = row.name()
    cp_wall = statistics.median(w for w, _ in results[("cp", key)])
    cp_cpu = statistics.median(c for _, c in results[("cp", key)])
    cli_wall = statistics.median(w for w, _ in results[("cli", key)])
    print()
    print(key)
    print(f"  {'tool':<22}{'median ms':>10}{'min ms':>8}{'max ms':>8}{'x cp':>7}{'CPU ms':>9}{'x cp':>7}"
          f"{'peak MiB':>10}   target")
    for tool in TOOLS:
        if tool in row.missing:
            print(f"  {NAMES[tool]:<22}  left out: {row.missing[tool]}")
            continue
        measured = results[(tool, key)]
        walls = [w for w, _ in measured]
        wall = statistics.median(walls)
        cpu = statistics.median(c for _, c in measured)
        rss = peak[(tool, key)]
        verdict = ""
        if tool == "cli" and row.label == "64 MiB" and row.n in CP_TARGET:
            ok = wall <= CP_TARGET[row.n] * cp_wall
            verdict = f"<= {CP_TARGET[row.n]:g} x cp: {'met' if ok else 'MISSED'}"
            if not ok:
                missed.append(f"{key}: vostrel-cli takes {wall / cp_wall:.2f} x cp (target {CP_TARGET[row.n]:g})")
        if tool == "cli" and row.label == "1 GiB":
            ok = rss < GIB_RSS_LIMIT_KIB
            verdict = f"peak < {GIB_RSS_LIMIT_KIB >> 10} MiB: {'met' if ok else 'MISSED'}"
            if not ok:
                missed.append(f"{key}: vostrel-cli peak memory {rss / 1024:.1f} MiB")
        if tool == "xxd":
            ok = cli_wall <= XXD_LEAD * wall
            verdict = f"vostrel-cli <= {XXD_LEAD:g} x this: {'met' if ok else 'MISSED'} ({cli_wall / wall:.2f})"
            if not ok:
                missed.append(f"{key}: vostrel-cli takes {cli_wall / wall:.2f} x cp + xxd -r (target {XXD_LEAD:g})")
        print(f"  {NAMES[tool]:<22}{wall * 1e3:>10.1f}{min(walls) * 1e3:>8.1f}{max(walls) * 1e3:>8.1f}"
              f"{wall / cp_wall:>7.2f}{cpu * 1e3:>9.1f}{cpu / cp_cpu:>7.2f}{rss / 1024:>10.1f}   {verdict}")

print()
if missed:
    print("Targets missed:")
    for line in missed:
        print("  " + line)
    sys.exit(1)
print("Every target met.")
PYTHON
exit "$status"
