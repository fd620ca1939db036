#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/), runs every one and prints a summary.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-bench"

log=$(mktemp)
runtime=$(mktemp -d)
trap 'rm -rf "$log" "$runtime"' EXIT

echo "Building the benchmarks in $build"
if ! cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDRIVEL_BENCH=ON \
       -DTANDRIVEL_TESTS=OFF >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
# Every benchmark that builds is run; one that does not is shown with its errors and counted (an
# older build of it is not run).
benches=(bench_startup bench_mod_list bench_activation bench_saves bench_settings bench_game_check)
for bench in "${benches[@]}"; do rm -f "$build/bench/$bench"; done
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
if ! cmake --build "$build" -j "$jobs" -- -k 0 >"$log" 2>&1; then
  grep -E -A8 'FAILED|error' "$log" | head -60
fi
: >"$log"
if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: the cold figures and the btrfs and xfs file systems are skipped"
elif command -v apt-get >/dev/null; then
  # The activation on btrfs and xfs needs their tools to make the file systems.
  missing=()
  for p in btrfs-progs xfsprogs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
      --no-install-recommends "${missing[@]}" >"$log" 2>&1 ||
      echo "Could not install ${missing[*]}: the benchmark says what it skips"
  fi
fi

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime}
failed=()
for bench in "${benches[@]}"; do
  echo
  echo "== $bench"
  if [ ! -x "$build/bench/$bench" ]; then
    echo "not built"
    failed+=("$bench")
    continue
  fi
  # The offscreen platform cannot raise a window and says so at every start: left out.
  "$build/bench/$bench" 2> >(grep -v --line-buffered '^This plugin does not support raise()$' >&2) |
    tee -a "$log" | sed -u '/^SUMMARY /d' || failed+=("$bench")
done

echo
echo "== Summary"
grep '^SUMMARY ' "$log" | sed 's/^SUMMARY /  /' || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "  could not run: ${failed[*]}"
  exit 1
fi
