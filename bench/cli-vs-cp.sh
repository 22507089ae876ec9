#!/usr/bin/env bash
# Whole-process speed of `vostrel-cli patch` against copying the image with cp
# (the I/O floor) and against general-purpose binary patchers applying the same
# changes (xxd -r, xdelta3 -d, bspatch), and vostrel-cli's peak memory.
#
# Usage: bench/cli-vs-cp.sh [-n RUNS] [--changes "1000 100000"] [--no-bsdiff]
#                           [--interleave] [--keep] [PATH/TO/vostrel-cli]
#
# Without a path it uses build/release/bin/vostrel-cli and builds it with the
# release preset when it is missing. The data (a 64 MiB image, the plugins and
# the other tools' patch files) is generated into a temporary folder under
# $TMPDIR (or /tmp) and removed at the end unless --keep is given.
#
# Every run is one whole process (two for cp + xxd) that loads the image,
# applies the changes (vostrel-cli also verifies each one) and writes the
# patched image to a new file, over a warm page cache. Each tool runs one
# warm-up run and then RUNS runs back to back (default 9); with --interleave
# the tools take turns round by round instead, which spreads a changing machine
# load evenly but lets memory freed by one tool go cold before the next run of
# the same tool (on some virtual machines the system hands idle memory back to
# the host, and touching it again costs system time). The table shows each
# tool's median wall time and its ratio to cp's, and the median CPU time (user +
# system) as a cross-check on a busy machine. Each tool's output is compared
# with the expected image before timing.
#
# Exit status: 0 every target met, 1 a target missed, 2 setup error.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
runs=9
changes="1000 100000"
with_bsdiff=1
interleave=0
keep=0
cli=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --changes) changes="$2"; shift 2 ;;
    --no-bsdiff) with_bsdiff=0; shift ;;
    --interleave) interleave=1; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "cli-vs-cp.sh: unknown option $1" >&2; exit 2 ;;
    *) cli="$1"; shift ;;
  esac
done

die() { echo "cli-vs-cp.sh: $*" >&2; exit 2; }
# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "-n needs a positive number"
for n in $changes; do
  [[ "$n" =~ ^[1-9][0-9]*$ && "$n" -le 1000000 ]] || die "--changes needs numbers from 1 to 1000000"
done
require_tools python3 cp xxd xdelta3 /usr/bin/time
if [[ $with_bsdiff == 1 ]]; then
  command -v bsdiff >/dev/null && command -v bspatch >/dev/null || die "bsdiff/bspatch are missing"
fi

cli="$(resolve_cli "$cli")"
make_workspace cli-vs-cp

status=0
python3 - "$work" "$cli" "$runs" "$with_bsdiff" "$interleave" $changes <<'PYTHON' || status=$?
import os
import random
import statistics
import subprocess
import sys
import time

work, cli, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
with_bsdiff, interleave = sys.argv[4] == "1", sys.argv[5] == "1"
counts = [int(n) for n in sys.argv[6:]]
IMAGE_SIZE = 64 << 20
BSDIFF_TIMEOUT = 900  # seconds; bsdiff needs about 17 times the image in memory
# Targets: vostrel-cli at most this many times cp, by change count.
CP_TARGET = {1000: 1.5, 100000: 3.0}
RSS_LIMIT_KIB = (IMAGE_SIZE >> 10) + (64 << 10)

image = os.path.join(work, "image.bin")
out = os.path.join(work, "out.bin")


def note(text):
    print(text, file=sys.stderr, flush=True)


def fail(text):
    note("cli-vs-cp.sh: " + text)
    sys.exit(2)


def path(kind, n):
    return os.path.join(work, kind % n)


# --- Data. The changes are 1 to 16 bytes at distinct, non-overlapping random
# offsets, listed in random order; each replaces the bytes by their complement.
note(f"Generating a 64 MiB image and plugins with {', '.join(map(str, counts))} changes in {work} ...")
rng = random.Random(20240601)
original = bytearray(rng.randbytes(IMAGE_SIZE))
original[16] = 0x31  # a known CID, so no warning is shown
with open(image, "wb") as f:
    f.write(original)

for n in counts:
    rng = random.Random(n)
    slot = IMAGE_SIZE // n
    changes = []
    for i in range(n):
        length = rng.randint(1, 16)
        changes.append((i * slot + rng.randrange(slot - length + 1), length))
    rng.shuffle(changes)

    patched = bytearray(original)
    lines = ["[Plugin]", "Author=bench", "Ported=", f"info={n} changes", "Description="]
    dump = []
    for index, (offset, length) in enumerate(changes):
        old = bytes(original[offset:offset + length])
        new = bytes(b ^ 0xFF for b in old)
        patched[offset:offset + length] = new
        suffix = str(index) if index else ""
        lines += [f"Offset{suffix}={offset:08X}",
                  f"SearchData{suffix}={old.hex().upper()}",
                  f"ReplaceData{suffix}={new.hex().upper()}"]
        if index == 0 and n > 1:
            lines.append(f"Multi={n}")
        # xxd's own dump layout: address, then the bytes in groups of two.
        dump.append("%08x: %s\n" % (offset, " ".join(new[i:i + 2].hex() for i in range(0, length, 2))))
    with open(path("plugin_%d.vrx", n), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp1251"))
    with open(path("patch_%d.xxd", n), "w") as f:
        f.writelines(dump)
    with open(path("patched_%d.bin", n), "wb") as f:
        f.write(patched)
del original, patched

for n in counts:
    note(f"Making the xdelta3 delta for {n} changes ...")
    subprocess.run(["xdelta3", "-e", "-f", "-s", image, path("patched_%d.bin", n), path("delta_%d.xd3", n)],
                   check=True)
    if with_bsdiff:
        note(f"Making the bsdiff patch for {n} changes (slow on 64 MiB) ...")
        start = time.perf_counter()
        try:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", path("bsdiff_%d.rss", n), "bsdiff", image,
                            path("patched_%d.bin", n), path("bsdiff_%d.patch", n)],
                           check=True, timeout=BSDIFF_TIMEOUT)
            with open(path("bsdiff_%d.rss", n)) as f:
                rss = int(f.read().split()[-1])
            note(f"  bsdiff took {time.perf_counter() - start:.1f} s and {rss / 1024:.0f} MiB")
        except subprocess.TimeoutExpired:
            note(f"  bsdiff did not finish within {BSDIFF_TIMEOUT} s: bspatch is left out for {n} changes")
            if os.path.exists(path("bsdiff_%d.patch", n)):
                os.unlink(path("bsdiff_%d.patch", n))


# --- The contenders: each a list of (argv, stdin file) run one after the other,
# writing the patched image to `out`, which does not exist before the run.
def commands(tool, n):
    copy = (["cp", "--reflink=never", image, out], None)
    return {
        "cp": [copy],
        "cli": [([cli, "patch", image, path("plugin_%d.vrx", n), "-o", out], None)],
        "xxd": [copy, (["xxd", "-r", "-", out], path("patch_%d.xxd", n))],
        "xdelta3": [(["xdelta3", "-d", "-f", "-s", image, path("delta_%d.xd3", n), out], None)],
        "bspatch": [(["bspatch", image, out, path("bsdiff_%d.patch", n)], None)],
    }[tool]


NAMES = {"cp": "cp --reflink=never", "cli": "vostrel-cli patch", "xxd": "cp + xxd -r",
         "xdelta3": "xdelta3 -d", "bspatch": "bspatch"}


def tools(n):
    listed = ["cp", "cli", "xxd", "xdelta3"]
    if os.path.exists(path("bsdiff_%d.patch", n)):
        listed.append("bspatch")
    return listed


def run(tool, n):
    """Runs one contender; returns (wall seconds, CPU seconds of its processes)."""
    if os.path.exists(out):
        os.unlink(out)
    cpu = 0.0
    start = time.perf_counter()
    for argv, stdin in commands(tool, n):
        actions = [(os.POSIX_SPAWN_OPEN, 0, stdin or os.devnull, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, wait_status, usage = os.wait4(pid, 0)
        if os.waitstatus_to_exitcode(wait_status) != 0:
            fail(f"{' '.join(argv)} failed")
        cpu += usage.ru_utime + usage.ru_stime
    return time.perf_counter() - start, cpu


def same_file(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


for n in counts:
    for tool in tools(n):
        run(tool, n)
        expected = image if tool == "cp" else path("patched_%d.bin", n)
        if not same_file(out, expected):
            fail(f"{NAMES[tool]} wrote a wrong image with {n} changes")

results = {}
peak = {}
for n in counts:
    if interleave:
        note(f"Timing {n} changes: {runs} interleaved rounds after a warm-up round ...")
        order = [tool for _ in range(runs + 1) for tool in tools(n)]
    else:
        note(f"Timing {n} changes: one warm-up run and {runs} runs per tool, back to back ...")
        order = [tool for tool in tools(n) for _ in range(runs + 1)]
    warmed = set()
    for tool in order:
        wall, cpu = run(tool, n)
        if tool in warmed:
            results.setdefault((tool, n), []).append((wall, cpu))
        warmed.add(tool)
    rss = []
    for _ in range(3):
        if os.path.exists(out):
            os.unlink(out)
        rss_file = path("cli_rss_%d", n)
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file, cli, "patch", image,
                        path("plugin_%d.vrx", n), "-o", out], stdout=subprocess.DEVNULL, check=True)
        with open(rss_file) as f:
            rss.append(int(f.read().split()[-1]))
    peak[n] = max(rss)
if os.path.exists(out):
    os.unlink(out)

# --- The table.
missed = []
print()
print(f"vostrel-cli: {cli}")
print(f"image 64 MiB; {runs} runs per tool, {'interleaved' if interleave else 'back to back'}, "
      f"warm page cache; whole processes;")
print(f"load + apply (+ verify) + write the patched image to a new file. Machine load: "
      f"{os.getloadavg()[0]:.2f}")
for n in counts:
    cp_wall = statistics.median(w for w, _ in results[("cp", n)])
    cp_cpu = statistics.median(c for _, c in results[("cp", n)])
    cli_wall = statistics.median(w for w, _ in results[("cli", n)])
    print()
    print(f"{n} changes")
    print(f"  {'tool':<20}{'median ms':>10}{'min ms':>8}{'max ms':>8}{'x cp':>7}{'CPU ms':>9}{'x cp':>7}   target")
    for tool in tools(n):
        walls = [w for w, _ in results[(tool, n)]]
        cpu = statistics.median(c for _, c in results[(tool, n)])
        wall = statistics.median(walls)
        verdict = ""
        if tool == "cli" and n in CP_TARGET:
            ok = wall <= CP_TARGET[n] * cp_wall
            verdict = f"<= {CP_TARGET[n]:g} x cp: {'met' if ok else 'MISSED'}"
            if not ok:
                missed.append(f"{n} changes: vostrel-cli takes {wall / cp_wall:.2f} x cp (target {CP_TARGET[n]:g})")
        elif tool not in ("cp", "cli"):
            ok = cli_wall < wall
            verdict = f"slower than vostrel-cli: {'met' if ok else 'MISSED'}"
            if not ok:
                missed.append(f"{n} changes: {NAMES[tool]} is faster than vostrel-cli")
        print(f"  {NAMES[tool]:<20}{wall * 1e3:>10.1f}{min(walls) * 1e3:>8.1f}{max(walls) * 1e3:>8.1f}"
              f"{wall / cp_wall:>7.2f}{cpu * 1e3:>9.1f}{cpu / cp_cpu:>7.2f}   {verdict}")
    ok = peak[n] <= RSS_LIMIT_KIB
    print(f"  vostrel-cli peak memory (max RSS of 3 runs): {peak[n]} KiB = {peak[n] / 1024:.1f} MiB; "
          f"limit image + 64 MiB = {RSS_LIMIT_KIB >> 10} MiB: {'met' if ok else 'MISSED'}")
    if not ok:
        missed.append(f"{n} changes: vostrel-cli peak memory {peak[n] / 1024:.1f} MiB")

print()
if missed:
    print("Targets missed:")
    for line in missed:
        print("  " + line)
    sys.exit(1)
print("Every target met.")
PYTHON
exit "$status"
