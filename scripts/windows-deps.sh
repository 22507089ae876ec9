# What scripts/build-qt-windows and scripts/build-curl-windows share: a library
# for 64-bit Windows built from Debian's own source package with the MinGW-w64
# compilers of the windows preset, and cached outside the clone.
#
# Sourced, never run. The calling script sets, before `deps_begin`:
#   deps_name      the cache folder's name, e.g. qt6-windows
#   deps_source    Debian's source package, e.g. qt6-base
#   deps_version   its version, that of the host package the build must match
# and after `deps_begin` builds into "$deps_prefix" from "$deps_work/source",
# logging to "$deps_log", then calls `deps_done`.
#
# The cache folder is ${XDG_CACHE_HOME:-~/.cache}/vostrel/$deps_name/KEY, where
# KEY is the source version and the sha256 of the calling script and this file
# (which hold every flag and the toolchain): editing either builds anew beside
# the old one. "complete" is written last, so an interrupted build is never
# taken for a finished one, and the next run goes on where it stopped. Two runs
# at once wait for each other. $cache/current points at the latest finished
# folder; the windows preset's toolchain finds the library there.
# shellcheck shell=bash

deps_say() { echo "$(basename "$0"): $*" >&2; }
deps_fail() { deps_say "$*"; exit 1; }

deps_begin() {
  [[ -n "$deps_version" ]] || deps_fail "no version of $deps_source to build (scripts/install-deps installs the host package)"
  local here sha
  here="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"
  sha="$(cat "$(readlink -f "$0")" "$here/windows-deps.sh" | sha256sum | cut -d' ' -f1)"
  deps_cache="${XDG_CACHE_HOME:-$HOME/.cache}/vostrel/$deps_name"
  deps_key="${deps_version//:/_}-${sha:0:16}"
  deps_dir="$deps_cache/$deps_key"
  deps_prefix="$deps_dir/prefix"
  deps_work="$deps_dir/work"
  deps_log="$deps_work/build.log"

  if [[ -f "$deps_dir/complete" ]]; then deps_ready; exit 0; fi
  mkdir -p "$deps_dir"
  exec 9>"$deps_dir/lock"
  if ! flock -n 9; then
    deps_say "waiting for another build of the same $deps_source to end"
    flock 9
  fi
  if [[ -f "$deps_dir/complete" ]]; then deps_ready; exit 0; fi

  local tool
  for tool in cmake ninja dpkg-source x86_64-w64-mingw32-g++-posix; do
    command -v "$tool" >/dev/null || deps_fail "$tool is missing (scripts/install-deps installs it)"
  done
  deps_started=$SECONDS
  mkdir -p "$deps_work"
  deps_say "building $deps_source $deps_version for Windows in $deps_dir (log: $deps_log)"
  trap deps_on_error ERR
  deps_fetch_source
  deps_write_toolchain
}

deps_ready() {
  deps_say "$deps_source $deps_version for Windows is ready in $deps_prefix"
  ln -sfn "$deps_key" "$deps_cache/current.new" && mv -T "$deps_cache/current.new" "$deps_cache/current"
  echo "$deps_prefix"
}

# When the build stops, the end of its log says why.
deps_on_error() {
  deps_say "failed; the log is $deps_log, and a new run goes on from here. Its end:"
  if grep -q '^FAILED: ' "$deps_log" 2>/dev/null; then
    sed -n '/^FAILED: /,$p' "$deps_log" | head -60 >&2
  else
    grep -v '^\[[0-9]*/[0-9]*\] ' "$deps_log" 2>/dev/null | tail -40 >&2 || true
  fi
}

deps_minutes() { echo "$(((SECONDS - $1 + 30) / 60)) min"; }

# The source, with Debian's patches applied, in $deps_work/source.
deps_fetch_source() {
  [[ -f "$deps_work/source.done" ]] && return
  local sudo=()
  [[ "$(id -u)" -ne 0 ]] && sudo=(sudo)
  if ! deps_has_source; then
    if ! grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; then
      local codename
      # shellcheck source=/dev/null
      codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
      deps_say "adding /etc/apt/sources.list.d/debian-sources.sources (deb-src for $codename)"
      "${sudo[@]}" tee /etc/apt/sources.list.d/debian-sources.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    fi
    "${sudo[@]}" apt-get update -qq
    deps_has_source || deps_fail "apt knows no source package $deps_source $deps_version"
  fi
  deps_say "fetching the source of $deps_source $deps_version"
  rm -rf "$deps_work/download" "$deps_work/source" "$deps_work/configured"
  mkdir -p "$deps_work/download"
  (cd "$deps_work/download" && apt-get source --download-only "$deps_source=$deps_version") >"$deps_log" 2>&1
  dpkg-source -x "$deps_work"/download/*.dsc "$deps_work/source" >>"$deps_log" 2>&1
  rm -rf "$deps_work/download"
  touch "$deps_work/source.done"
}

deps_has_source() {
  apt-cache showsrc "$deps_source" 2>/dev/null | grep -x "Version: $deps_version" >/dev/null
}

# The compilers of cmake/mingw-w64.cmake, without its -static and Wine: the
# program's toolchain can change without building the libraries again. It
# stays beside the install, which refers to it.
deps_write_toolchain() {
  deps_toolchain="$deps_dir/mingw-w64.cmake"
  cat >"$deps_toolchain" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# Configures $deps_work/source into $deps_work/build once, with CMAKE_ARGS.
deps_configure() {
  [[ -f "$deps_work/configured" ]] && return
  deps_say "configuring"
  nice -n 10 cmake -S "$deps_work/source" -B "$deps_work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$deps_toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
    "$@" >>"$deps_log" 2>&1
  touch "$deps_work/configured"
}

# Builds and installs, printing a line every 50 of ninja's steps.
deps_build_and_install() {
  local jobs built
  jobs="$(nproc)"
  deps_say "building with $jobs jobs under nice (a line every 50 steps)"
  built=$SECONDS
  nice -n 10 ninja -C "$deps_work/build" -j"$jobs" 2>&1 | {
    shown=0
    while IFS= read -r line; do
      printf '%s\n' "$line" >>"$deps_log"
      if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
        step="${BASH_REMATCH[1]}" total="${BASH_REMATCH[2]}"
        if ((step - shown >= 50 || (step == total && step != shown))); then
          shown=$step
          spent=$((SECONDS - built))
          left=""
          ((step >= 200 && step < total)) && left=", about $(((total - step) * spent / step / 60 + 1)) min to go"
          deps_say "step $step of $total ($((100 * step / total))%), $(deps_minutes "$built")$left"
        fi
      fi
    done
  }
  deps_say "installing into $deps_prefix"
  nice -n 10 cmake --install "$deps_work/build" >>"$deps_log" 2>&1
}

deps_done() {
  printf '%s %s\n' "$deps_source" "$deps_version" >"$deps_dir/complete"
  trap - ERR
  mv "$deps_log" "$deps_dir/build.log"
  rm -rf "$deps_work"
  deps_say "$deps_source $deps_version for Windows built in $(deps_minutes "$deps_started")"
  deps_ready
}
