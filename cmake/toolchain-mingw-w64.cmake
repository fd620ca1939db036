# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
# Executables are linked statically, so they need no DLL beside them. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TANDRIVEL_MINGW_PREFIX x86_64-w64-mingw32)
# The "-posix" compilers have std::thread and std::mutex; the "-win32" ones do not.
set(CMAKE_C_COMPILER ${TANDRIVEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TANDRIVEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TANDRIVEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TANDRIVEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine's 64-bit loader runs the tests (and anything else CMake runs for the target).
find_program(TANDRIVEL_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT TANDRIVEL_WINE64)
  find_program(TANDRIVEL_WINE64 NAMES wine64 wine)
endif()
if(TANDRIVEL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TANDRIVEL_WINE64})
endif()
