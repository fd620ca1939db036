# Tests of the Windows build run under Wine (CMAKE_CROSSCOMPILING_EMULATOR), in a Wine prefix of
# this build folder's own. The fixture "wine" makes the prefix once and keeps one Wine server
# running while the tests run: a test then starts in a tenth of a second instead of seconds.
set(TANDRIVEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# No Mono and Gecko installers at the prefix's first start (they would ask with a dialog), no
# menu entries and file types of Wine's programs in the user's desktop, and no debugger at a
# crash (it would wait a minute for nothing).
set(TANDRIVEL_WINE_ENVIRONMENT
    "WINEPREFIX=${TANDRIVEL_WINE_PREFIX}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe,winedbg.exe=")

foreach(step start stop)
  add_test(NAME wine_${step}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/prefix.sh ${step} ${TANDRIVEL_WINE_PREFIX}
            ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(wine_${step} PROPERTIES LABELS "win" TIMEOUT 240
    ENVIRONMENT "${TANDRIVEL_WINE_ENVIRONMENT}")
endforeach()
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# Runs the test `name` under Wine with the prefix and the server of the fixture.
function(tandrivel_run_under_wine name)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${TANDRIVEL_WINE_ENVIRONMENT})
  set_property(TEST ${name} APPEND PROPERTY LABELS win)
  set_property(TEST ${name} PROPERTY FIXTURES_REQUIRED wine)
endfunction()
