#!/usr/bin/env bash
# Installs what this machine lacks, builds Tandrivel, then:
#   run         starts it (built in build/, keeping its backups in the user's data folder, so
#               that deleting the build folder deletes no backup, as an installed program does)
#   package     builds the Debian package into build-package/
#   test        runs every test, the package's too, and the Windows build's under Wine
#   screenshot  makes docs/screenshot.png of the real window under Xvfb
#   windows     builds the Windows program, build-windows/tandrivel.exe, and the download
#               build-windows/tandrivel-VERSION-windows.zip
# Works on a fresh Debian 12 as root or through sudo.
set -euo pipefail

mode=${1:-run}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev fonts-dejavu-core
          fonts-liberation help2man)
case "$mode" in
  package) packages+=(dpkg-dev file) ;;
  test)
    packages+=(libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils clang-format dpkg-dev file
               desktop-file-utils appstream lintian)
    # The desktop's opener that every Debian desktop has: the game's start is tested beside it.
    packages+=(xdg-utils)
    # The Windows build: the cross compiler, GoogleTest's sources to build for it, Wine and the
    # fonts it ships, and a font with the Chinese and Japanese characters the window's fonts lack
    # (Wine shows the machine's fonts to Windows programs).
    packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 fonts-wine fonts-droid-fallback)
    ;;
  screenshot) packages+=(xvfb xdotool x11-utils imagemagick) ;;
  windows) packages+=(g++-mingw-w64-x86-64-posix) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # Another apt-get (a second build on this machine) may hold the package lists for a while.
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    "${sudo_cmd[@]}" apt-get update -qq && break
    [ "$attempt" -lt 10 ] || exit 1
    sleep 15
  done
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 \
    install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)

# The program as a player runs it: with nothing beside it that makes it portable, it keeps its
# backups in the user's data folder.
build_installed() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDRIVEL_TESTS=OFF
  cmake --build build -j "$jobs" --target tandrivel
}

# The Debian package, optimised as the tests' release build is (CPack strips the program).
build_package() {
  cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDRIVEL_TESTS=OFF
  cmake --build build-package -j "$jobs"
  (cd build-package && cpack -G DEB)
}

case "$mode" in
  run)
    build_installed
    # Builds of old kept their backups beside the program; a backup folder there makes this one
    # portable too, so that it goes on using them.
    if [ -d build/backup ]; then
      echo "Note: build/backup holds backups of an earlier build, so the program keeps using" \
        "that folder. Move it to ${XDG_DATA_HOME:-~/.local/share}/Kelvasto/Orrikan/backup" \
        "to keep it safe from a deleted build folder." >&2
    fi
    exec ./build/tandrivel
    ;;
  package)
    build_package
    echo "The package: $(ls build-package/tandrivel_*.deb)"
    ;;
  screenshot)
    build_installed
    bash scripts/screenshot.sh build/tandrivel docs/screenshot.png
    ;;
  test)
    echo "Checking the format"
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
    else
      find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run -Werror
    fi
    build_package
    # Once with the sanitizers, once optimised as the program ships: some faults (a race with a
    # thread of the toolkit, an uninitialised value) show in one build only. The first also
    # checks the install tree and the package made above.
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTANDRIVEL_SANITIZE=ON \
      -DTANDRIVEL_WARNINGS_AS_ERRORS=ON -DTANDRIVEL_TESTS=ON \
      -DTANDRIVEL_PACKAGE_BUILD="$top/build-package"
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTANDRIVEL_WARNINGS_AS_ERRORS=ON -DTANDRIVEL_TESTS=ON
    # The Windows build's tests run under Wine (the build has no sanitizers).
    cmake -S . -B build-windows-test -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=Debug -DTANDRIVEL_WARNINGS_AS_ERRORS=ON -DTANDRIVEL_TESTS=ON
    failed=()
    for build in build-test build-release build-windows-test; do
      echo "Building and testing $build"
      cmake --build "$build" -j "$jobs"
      ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 || failed+=("$build")
    done
    if [ ${#failed[@]} -gt 0 ]; then
      echo "Tests failed in: ${failed[*]}" >&2
      exit 1
    fi
    ;;
  windows)
    # Optimised for size and stripped: one program with nothing beside it.
    cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=MinSizeRel -DTANDRIVEL_TESTS=OFF
    cmake --build build-windows -j "$jobs" --target tandrivel tandrivel_zip
    x86_64-w64-mingw32-strip build-windows/tandrivel.exe
    echo "Built build-windows/tandrivel.exe and $(ls build-windows/tandrivel-*-windows.zip)"
    ;;
  *)
    echo "usage: $0 run|package|test|screenshot|windows" >&2
    exit 2
    ;;
esac
