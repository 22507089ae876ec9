"""What the whole-process benchmarks' Python shares: their messages and the
runs they time. Imported by bench/*.sh (beside bench/common.sh, which their
shell part sources); not a command.
"""

import os
import sys
import time

# The script's name, before each failure; set by the script.
name = "bench"


def note(text):
    print(text, file=sys.stderr, flush=True)


def fail(text):
    note(name + ": " + text)
    sys.exit(2)


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


def spawn(argv, stdin=None, stdout=None, rss_file=None):
    """Runs one process to its end, stdin and stdout from and to those files
    (/dev/null when None); fails unless it exits 0. Returns (wall seconds,
    CPU seconds, max RSS in KiB or 0). With rss_file it runs under
    /usr/bin/time, which writes the RSS there: a child's max RSS would count
    the memory of whoever forked it, and this script's is large."""
    if rss_file:
        argv = ["/usr/bin/time", "-f", "%M", "-o", rss_file] + argv
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin or os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout or os.devnull, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, wait_status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(wait_status) != 0:
        fail(f"{' '.join(argv)} failed")
    rss = 0
    if rss_file:
        with open(rss_file) as f:
            rss = int(f.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, rss
