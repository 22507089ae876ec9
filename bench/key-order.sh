#!/usr/bin/env bash
# Whole-process time and peak memory of `vostrel-cli patch` and `vostrel-cli
# list` on one big plugin written twice: with its numbered keys in ascending
# order (as every tool writes them) and in descending order (the same changes,
# the same lines, the last change first). Reading and listing must stay linear
# in the number of changes whatever the order of the keys, so both columns
# should be close.
#
# Usage: bench/key-order.sh [-n RUNS] [--changes N] [--keep] [PATH/TO/vostrel-cli]
#
# Defaults: 5 runs, 1,000,000 changes (a plugin of about 100 MB) on a 64 MiB
# image. Without a path it uses build/release/bin/vostrel-cli and builds it with
# the release preset when it is missing. The data goes into a temporary folder
# under $TMPDIR (or /tmp), removed at the end unless --keep is given. Both
# orders must print the same lines and write the same image.
#
# Exit status: 0 measured, 2 setup error or the two orders disagree.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
runs=5
changes=1000000
keep=0
cli=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --changes) changes="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "key-order.sh: unknown option $1" >&2; exit 2 ;;
    *) cli="$1"; shift ;;
  esac
done

die() { echo "key-order.sh: $*" >&2; exit 2; }
# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

check_counts "$runs" 4000000 "$changes"
require_tools python3 /usr/bin/time

cli="$(resolve_cli "$cli")"
make_workspace key-order

VOSTREL_REPO="$repo" python3 - "$work" "$cli" "$runs" "$changes" <<'PYTHON'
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
from bench import fail, note
from vrx import plugin_bytes

bench.name = "key-order.sh"

work, cli, runs, n = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
IMAGE_SIZE = 64 << 20
ORDERS = ("ascending", "descending")


note(f"Generating a 64 MiB image and a plugin with {n} changes in two key orders in {work} ...")
rng = random.Random(20240601)
image = bytearray(rng.randbytes(IMAGE_SIZE))
image[16] = 0x31  # a known CID, so no warning is shown
image_path = os.path.join(work, "image.bin")
with open(image_path, "wb") as f:
    f.write(image)

slot = IMAGE_SIZE // n
if slot < 4:
    fail("too many changes for a 64 MiB image")
changes = []
for i in range(n):
    length = rng.randint(1, min(16, slot))
    offset = i * slot + rng.randrange(slot - length + 1)
    old = bytes(image[offset:offset + length])
    changes.append((offset, old, bytes(b ^ 0xFF for b in old)))
rng.shuffle(changes)
del image


fields = [("Author", "bench"), ("Ported", ""), ("info", f"{n} changes"), ("Description", "key order")]
plugins = {}
for order in ORDERS:
    indices = range(1, n) if order == "ascending" else range(n - 1, 0, -1)
    folder = os.path.join(work, order, "Plugins", "Phone", "Rev")
    os.makedirs(folder)
    plugins[order] = os.path.join(folder, "big.vrx")
    with open(plugins[order], "wb") as f:
        f.write(plugin_bytes(fields, changes, indices))
size_mb = os.path.getsize(plugins["ascending"]) / 1e6


def commands(order):
    out = os.path.join(work, order, "out.bin")
    return {
        "patch": [cli, "patch", image_path, plugins[order], "-o", out],
        "list": [cli, "list", "--plugins", os.path.join(work, order, "Plugins"), "Phone", "Rev"],
    }


def run(argv, expected_status):
    """One whole process: (wall s, CPU s, peak KiB, stdout)."""
    rss_file = os.path.join(work, "rss")
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", rss_file] + argv, stdout=subprocess.PIPE)
    wall = time.perf_counter() - start
    if done.returncode != expected_status:
        fail(f"{' '.join(argv)} exited {done.returncode}")
    with open(rss_file) as f:
        peak, user, system = f.read().split()[-3:]
    return wall, float(user) + float(system), int(peak), done.stdout


# Both orders must say the same and write the same image.
outputs = {}
for order in ORDERS:
    outputs[order] = {what: run(argv, 0)[3] for what, argv in commands(order).items()}
if outputs["ascending"] != outputs["descending"]:
    fail("the two key orders print different lines")
with open(commands("ascending")["patch"][-1], "rb") as a, open(commands("descending")["patch"][-1], "rb") as d:
    if a.read() != d.read():
        fail("the two key orders write different images")

results = {}
for what in ("patch", "list"):
    for order in ORDERS:
        note(f"Timing {what}, {order} keys: {runs} runs ...")
        results[(what, order)] = [run(commands(order)[what], 0)[:3] for _ in range(runs)]

print()
print(f"vostrel-cli: {cli}")
print(f"{n} changes, plugin {size_mb:.1f} MB, image 64 MiB; {runs} runs each, whole processes; "
      f"machine load {os.getloadavg()[0]:.2f}")
print(f"  {'command':<8}{'keys':<12}{'median s':>10}{'min s':>8}{'max s':>8}{'CPU s':>8}{'peak MiB':>10}")
for what in ("patch", "list"):
    for order in ORDERS:
        rows = results[(what, order)]
        walls = [w for w, _, _ in rows]
        print(f"  {what:<8}{order:<12}{statistics.median(walls):>10.2f}{min(walls):>8.2f}{max(walls):>8.2f}"
              f"{statistics.median(c for _, c, _ in rows):>8.2f}{max(p for _, _, p in rows) / 1024:>10.0f}")
PYTHON
