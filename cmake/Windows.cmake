# What the Windows build adds: the Wine prefix that its tests run in, and
# the package (make windows-package).

# Every test that runs a program under Wine needs the prefix made first, and
# once: its first run takes seconds, and two at once would race.
if(BUILD_TESTING AND CMAKE_CROSSCOMPILING)
  add_test(NAME windows.wine-prefix
           COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${ZEMP_WINE_PREFIX} WINEDEBUG=-all
                   ${ZEMP_WINE_LOADER} wineboot --init)
  set_tests_properties(windows.wine-prefix PROPERTIES
                       FIXTURES_SETUP wine-prefix LABELS windows TIMEOUT 120)
endif()
