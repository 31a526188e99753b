# What `cmake --install` puts in place, and the Debian package made of it
# (`cpack -G DEB`, which `make package` runs).
include(GNUInstallDirs)

install(TARGETS zemp zemp-index RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man pages go in compressed, as a distribution keeps them; -n leaves
# the time out, so that the same page always gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(zemp_man_pages)
foreach(page zemp.1 zemp-index.1)
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/${page} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${page}
    VERBATIM)
  list(APPEND zemp_man_pages ${compressed})
endforeach()
add_custom_target(man-pages ALL DEPENDS ${zemp_man_pages})
install(FILES ${zemp_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Who holds the rights and on what terms, where Debian looks for it
# (/usr/share/doc/zemp/copyright).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zemp)
set(CPACK_PACKAGE_VENDOR "ZEMP")
# The Maintainer line; the README and cmake/copyright give the same address.
set(CPACK_PACKAGE_CONTACT "ZEMP maintainers <maintainers@zemp.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "review and delete duplicate and outdated files of a file library")
set(CPACK_PACKAGE_DESCRIPTION
    "zemp finds pairs of files that look like the same file stored twice, or an
older version of a neighbour, in a library of area folders described by a
location index and a file index; it shows each pair with location, size and
date, deletes what the operator answers and logs every deleted path.
zemp-index writes both index files from the folders themselves.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zemp_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependency list comes from the libraries the binaries link (libc,
# libstdc++ and libgcc), by dpkg-shlibdeps of the package dpkg-dev.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The package is made and unpacked into a throw-away root, where its
# programs must run.
if(BUILD_TESTING)
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DPKG_SHLIBDEPS)
    add_test(NAME package-installs
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/check_package.sh ${PROJECT_BINARY_DIR}
                     ${PROJECT_SOURCE_DIR})
    set_tests_properties(package-installs PROPERTIES LABELS package TIMEOUT 120)
  else()
    message(STATUS "dpkg-shlibdeps (package dpkg-dev) not found: the package test is left out")
  endif()
endif()
