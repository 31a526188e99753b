cmake_minimum_required(VERSION 3.25)
# Fails when a source file includes what its floor may not see: a header of
# a floor above it, or a host header above the host seam. Run as a script
# (cmake -DSOURCE_DIR=... -P CheckLayers.cmake) at every build, so that a
# wrong include fails the build rather than waiting for a review.
#
# The floors, from the ground up, and what each may include besides itself.
set(sees_text "")
set(sees_console "text")
set(sees_platform "text")
set(sees_platform/posix "text;console;platform")
set(sees_platform/memory "text;console;platform")
set(sees_platform/windows "text;console;platform")
set(sees_folders "text;platform")
set(sees_deletion "text;platform")
set(sees_dos "text;platform;folders;deletion")
set(sees_index "text;console;platform;folders;deletion;dos")
set(sees_detect "text;console;platform;folders;deletion;dos;index")
set(sees_review "text;console;platform;folders;deletion;dos;index;detect")
set(sees_run "text;console;platform;folders;deletion;dos;index;detect;review")
# Only the faces and the tests choose a face; the programs' entry points take
# the host of their build (platform/native_host.h).
set(faces "platform/posix;platform/memory;platform/windows")
# Headers of the host itself, which only a face includes.
set(host_headers "unistd.h;fcntl.h;dirent.h;poll.h;termios.h;signal.h;utime.h;windows.h")
set(host_header_prefixes "sys/")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cc")
set(faults "")
foreach(source IN LISTS sources)
  get_filename_component(folder "${source}" DIRECTORY)
  # A floor's testing/ folder holds what only its tests link (a face's test
  # fixtures, a tree built on a face): it sees what its floor sees, and the
  # faces.
  set(support FALSE)
  if(folder MATCHES "^(.*)/testing$")
    set(folder "${CMAKE_MATCH_1}")
    set(support TRUE)
  endif()
  if(NOT DEFINED sees_${folder})
    list(APPEND faults "${source}: in no floor (src/${folder})")
    continue()
  endif()
  set(allowed ${sees_${folder}} ${folder})
  # Tests and fuzz targets may pick a face to run on, and set the host up as
  # a test needs.
  set(test_code FALSE)
  if(support OR source MATCHES "_(test|fuzz)\\.cc$")
    set(test_code TRUE)
    list(APPEND allowed ${faces})
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${source}" includes REGEX "^#include [<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "^#include \"([a-z_/]+)/[a-z_0-9]+\\.h\"")
      set(included "${CMAKE_MATCH_1}")
      if(included MATCHES "^(.*)/testing$")
        # Test support, for tests and other test support only.
        set(included "${CMAKE_MATCH_1}")
        # (A face defines the platform's test support for its own host.)
        if(NOT test_code AND NOT folder IN_LIST faces)
          list(APPEND faults "${source}: includes test support of ${included}")
        endif()
      endif()
      if(NOT included IN_LIST allowed)
        list(APPEND faults "${source}: includes a header of ${included}, a floor it may not see")
      endif()
    elseif(line MATCHES "^#include <([a-z_/0-9.]+)>" AND NOT folder IN_LIST faces
           AND NOT test_code)
      set(header "${CMAKE_MATCH_1}")
      set(host FALSE)
      if(header IN_LIST host_headers)
        set(host TRUE)
      endif()
      foreach(prefix IN LISTS host_header_prefixes)
        if(header MATCHES "^${prefix}")
          set(host TRUE)
        endif()
      endforeach()
      if(host)
        list(APPEND faults "${source}: includes <${header}>, a host header above the host seam")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes across the floors:\n  ${text}")
endif()
