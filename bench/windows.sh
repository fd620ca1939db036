#!/usr/bin/env bash
# The Windows program's figures, under Wine: builds it and its benchmarks (optimised for size, in
# build-windows-bench/), then prints the size of tandrivel.exe and the DLLs it imports, its
# start-up to the first painted window against its fair floor's (the program's settings key and
# backup folders opened, a window with the same manifest, the same background picture and the
# same ten standard controls, and that window with a push button for each plate and the logo),
# and an activation's copy of a 512 MiB archive against the system's own safe copy of it into the
# same folder (CopyFileW, FlushFileBuffers, MoveFileExW), in the same Wine program. Each in
# rotating order, the medians of many rounds.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-windows-bench"

echo "Building the Windows program and benchmarks in $build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DTANDRIVEL_BENCH=ON -DTANDRIVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j 5 >/dev/null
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
  "$(winpath "$build/bench/win_fair_floor.exe")" 15)

echo
echo "== Activation of a 512 MiB archive"
mkdir -p "$build/copy/game"
dd if=/dev/urandom of="$build/copy/mod.mpq" bs=1M count=512 status=none
(cd "$build" && "$wine" bench/win_copy.exe "$(winpath "$build/copy/mod.mpq")" \
  "$(winpath "$build/copy/game")" 15)
