# Release builds for Linux hardened as Debian builds its own packages: fortified library calls,
# a stack protector, read-only relocations bound at start-up, and a position-independent
# executable. Not with the sanitizers (they bring their own checks) and not for Windows, where
# the fortified calls and the stack protector need a library the static program does not link.
if(NOT WIN32 AND NOT TANDRIVEL_SANITIZE)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  # _FORTIFY_SOURCE needs the optimiser; an unoptimised build would only warn about it.
  set(optimised "$<NOT:$<CONFIG:Debug>>")
  add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>"
                      -fstack-protector-strong)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
