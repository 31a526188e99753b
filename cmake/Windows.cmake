# What the Windows build adds: the Wine prefix that its tests run in, and
# the package (make windows-package).

# Every test that runs a program under Wine needs the prefix made first, and
# once: its first run takes seconds, and two at once would race.
if(BUILD_TESTING AND CMAKE_CROSSCOMPILING)
  add_test(NAME windows.wine-prefix
           COMMAND ${CMAKE_COMMAND} -E env ${ZEMP_WINE_ENV} ${ZEMP_WINE_LOADER} wineboot --init)
  set_tests_properties(windows.wine-prefix PROPERTIES
                       FIXTURES_SETUP wine-prefix LABELS windows TIMEOUT 120)
endif()

# The package: build-windows/zemp-<version>-win64.zip, one folder of the same
# name holding zemp.exe and zemp-index.exe (stripped), the README
# as README.txt and the man pages as zemp.txt and zemp-index.txt, all text
# with CR LF line ends. The man pages are rendered by groff (groff-base).
find_program(ZEMP_GROFF groff)
set(ZEMP_WINDOWS_PACKAGE zemp-${PROJECT_VERSION}-win64)
set(zemp_stage_top ${PROJECT_BINARY_DIR}/package)
set(zemp_stage ${zemp_stage_top}/${ZEMP_WINDOWS_PACKAGE})
set(zemp_package ${PROJECT_BINARY_DIR}/${ZEMP_WINDOWS_PACKAGE}.zip)
set(zemp_text_script ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake)

set(zemp_package_steps
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zemp_stage_top}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zemp_stage}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md -DOUT=${zemp_stage}/README.txt
            -P ${zemp_text_script})
set(zemp_package_inputs ${PROJECT_SOURCE_DIR}/README.md ${zemp_text_script})
foreach(page zemp zemp-index)
  list(APPEND zemp_package_steps
       COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${page}.1 -DOUT=${zemp_stage}/${page}.txt
               -DGROFF=${ZEMP_GROFF} -P ${zemp_text_script})
  list(APPEND zemp_package_inputs ${PROJECT_SOURCE_DIR}/${page}.1)
endforeach()
foreach(program zemp zemp-index)
  list(APPEND zemp_package_steps
       COMMAND ${CMAKE_STRIP} -o ${zemp_stage}/${program}.exe $<TARGET_FILE:${program}>)
  list(APPEND zemp_package_inputs ${program})
endforeach()
list(APPEND zemp_package_steps
     COMMAND ${CMAKE_COMMAND} -E rm -f ${zemp_package}
     COMMAND ${CMAKE_COMMAND} -E chdir ${zemp_stage_top}
             ${CMAKE_COMMAND} -E tar cf ${zemp_package} --format=zip ${ZEMP_WINDOWS_PACKAGE})

add_custom_command(OUTPUT ${zemp_package} ${zemp_package_steps}
                   DEPENDS ${zemp_package_inputs} VERBATIM)
add_custom_target(windows-package DEPENDS ${zemp_package})

# The package is made and its contents checked.
if(BUILD_TESTING)
  add_test(NAME windows.package
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check_windows_package.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_VERSION})
  set_tests_properties(windows.package PROPERTIES LABELS "windows;package" TIMEOUT 120)
endif()

# zemp.exe and zemp-index.exe as programs of this machine, run under Wine in
# the build's prefix: the plain-mode end-to-end tests of the POSIX build run
# them in place of their own binaries (make windows-tests).
if(CMAKE_CROSSCOMPILING)
  foreach(program zemp zemp-index)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/${program}-under-wine
         CONTENT "#!/bin/sh\nWINEPREFIX='${ZEMP_WINE_PREFIX}' WINEDEBUG=-all LC_ALL=C.UTF-8 exec '${ZEMP_WINE_LOADER}' '$<TARGET_FILE:${program}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endif()
