#!/usr/bin/env bash
# Installs what this machine lacks, builds Tandrivel, then starts it ("run"), runs every test
# ("test": the Linux build's, then the Windows build's under Wine), or builds the Windows program
# ("windows": build-windows/tandrivel.exe). Works on a fresh Debian 12 as root or through sudo.
set -euo pipefail

mode=${1:-run}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev fonts-dejavu-core
          fonts-liberation)
if [ "$mode" = test ] || [ "$mode" = windows ]; then
  # The Windows build: the cross compiler (the tests also need GoogleTest's sources, Wine and
  # the fonts that Wine ships).
  packages+=(g++-mingw-w64-x86-64-posix)
fi
if [ "$mode" = test ]; then
  packages+=(libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils clang-format)
  # The Windows tests: GoogleTest's sources to build for Windows, Wine and its fonts.
  packages+=(googletest wine wine64 fonts-wine)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

jobs=$(nproc)
case "$mode" in
  run)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDRIVEL_TESTS=OFF
    cmake --build build -j "$jobs"
    exec ./build/tandrivel
    ;;
  test)
    echo "Checking the format"
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
    else
      find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run -Werror
    fi
    # Once with the sanitizers, once optimised as the program ships: some faults (a race with a
    # thread of the toolkit, an uninitialised value) show in one build only.
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTANDRIVEL_SANITIZE=ON \
      -DTANDRIVEL_WARNINGS_AS_ERRORS=ON -DTANDRIVEL_TESTS=ON
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTANDRIVEL_WARNINGS_AS_ERRORS=ON -DTANDRIVEL_TESTS=ON
    failed=()
    for build in build-test build-release; do
      echo "Building and testing $build"
      cmake --build "$build" -j "$jobs"
      ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 || failed+=("$build")
    done

    echo "The Windows build, its tests under Wine"
    cmake -S . -B build-windows-test -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=Debug -DTANDRIVEL_WARNINGS_AS_ERRORS=ON -DTANDRIVEL_TESTS=ON
    cmake --build build-windows-test -j "$jobs"
    ctest --test-dir build-windows-test --output-on-failure -j "$jobs" --timeout 300 ||
      failed+=(build-windows-test)
    if [ ${#failed[@]} -gt 0 ]; then
      echo "Tests failed in: ${failed[*]}" >&2
      exit 1
    fi
    ;;
  windows)
    # Optimised for size and stripped: one program with nothing beside it.
    cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=MinSizeRel -DTANDRIVEL_TESTS=OFF
    cmake --build build-windows -j "$jobs" --target tandrivel
    x86_64-w64-mingw32-strip build-windows/tandrivel.exe
    echo "Built build-windows/tandrivel.exe"
    ;;
  *)
    echo "usage: $0 run|test|windows" >&2
    exit 2
    ;;
esac
