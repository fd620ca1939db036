#!/usr/bin/env bash
# The Windows program's figures, under Wine: builds it and its benchmarks (optimised for size, in
# build-windows-bench/), then prints the size of tandrivel.exe and the DLLs it imports, its
# start-up to the first painted window against its fair floor's (a window with the same manifest
# and the same ten standard controls) and a bare Win32 window's, and an activation's copy of
# a 512 MiB archive against cp + sync.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-windows-bench"

echo "Building the Windows program and benchmarks in $build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DTANDRIVEL_BENCH=ON -DTANDRIVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 >/dev/null
exe="$build/tandrivel-stripped.exe"
x86_64-w64-mingw32-strip -o "$exe" "$build/tandrivel.exe"

echo
echo "== Size"
size=$(stat -c %s "$exe")
awk -v s="$size" 'BEGIN { printf "  tandrivel.exe (stripped): %d bytes (%.2f MiB)\n", s, s / 1048576 }'
echo "  imports:"
x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: /    /p'

wine=$(command -v /usr/lib/wine/wine64 || command -v wine64 || command -v wine)
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
bash "$top/tests/wine/prefix.sh" start "$WINEPREFIX" "$wine" >/dev/null
trap 'bash "$top/tests/wine/prefix.sh" stop "$WINEPREFIX" "$wine"; rm -rf "$build/copy"' EXIT

winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

echo
echo "== Start-up under Wine"
(cd "$build" && "$wine" bench/win_startup.exe "$(winpath "$exe")" \
  "$(winpath "$build/bench/win_fair_floor.exe")" "$(winpath "$build/bench/win_bare_window.exe")" 15)

echo
echo "== Activation of a 512 MiB archive"
mkdir -p "$build/copy"
dd if=/dev/urandom of="$build/copy/mod.mpq" bs=1M count=512 status=none
sync
cp_ms=() wine_ms=()
for run in 1 2 3; do
  rm -f "$build/copy/cp.mpq" "$build/copy/wine.mpq"
  sync
  start=$(date +%s%N)
  cp "$build/copy/mod.mpq" "$build/copy/cp.mpq"
  sync
  cp_ms+=($(( ($(date +%s%N) - start) / 1000000 )))
  sync
  wine_ms+=("$("$wine" "$build/bench/win_copy.exe" "$(winpath "$build/copy/mod.mpq")" \
                "$(winpath "$build/copy/wine.mpq")" | tr -d '\r')")
  cmp -s "$build/copy/mod.mpq" "$build/copy/wine.mpq" || { echo "the copy differs" >&2; exit 1; }
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
cp_median=$(median "${cp_ms[@]}")
wine_median=$(median "${wine_ms[@]}")
echo "  cp + sync:              ${cp_ms[*]} ms (median $cp_median)"
echo "  the program's copy:     ${wine_ms[*]} ms (median $wine_median)"
awk -v a="$wine_median" -v b="$cp_median" 'BEGIN { printf "  ratio: %.2f\n", a / b }'
