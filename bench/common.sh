# What the whole-process benchmarks share: the tools they need, the
# vostrel-cli they time and a workspace that goes away at the end. Sourced by
# bench/*.sh after they set `repo` and `keep` and define die().

# require_tools TOOL...: dies unless every tool is there.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps installs it)"
  done
}

# check_counts RUNS LARGEST COUNT...: dies unless RUNS (-n) is a positive
# number and every COUNT (--changes) a number from 1 to LARGEST.
check_counts() {
  local runs="$1" largest="$2" n
  shift 2
  [[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "-n needs a positive number"
  for n in "$@"; do
    [[ "$n" =~ ^[1-9][0-9]*$ && "$n" -le "$largest" ]] || die "--changes needs numbers from 1 to $largest"
  done
}

# resolve_cli [PATH]: prints the absolute path of PATH, or without one of
# build/release/bin/vostrel-cli, which the release preset builds when missing.
resolve_cli() {
  local cli="$1"
  if [[ -z "$cli" ]]; then
    cli="$repo/build/release/bin/vostrel-cli"
    if [[ ! -x "$cli" ]]; then
      echo "Building vostrel-cli with the release preset ..." >&2
      (cd "$repo" && cmake --preset release >/dev/null && cmake --build --preset release --target vostrel-cli -j2 >/dev/null)
    fi
  fi
  [[ -x "$cli" ]] || die "no vostrel-cli at $cli"
  echo "$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")"
}

# make_workspace NAME: sets `work` to a new folder under $TMPDIR (or /tmp),
# removed at exit unless keep is 1.
make_workspace() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/vostrel-$1.XXXXXX")"
  trap remove_workspace EXIT
}

remove_workspace() {
  if [[ $keep == 1 ]]; then echo "Data kept in $work" >&2; else rm -rf "$work"; fi
}
