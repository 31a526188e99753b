# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the package
# g++-mingw-w64-x86-64-posix: the POSIX thread model, which std::thread and
# std::mutex need). Every program is linked statically, the C++ and GCC
# run-time and winpthreads included, so that each .exe runs alone.
#   cmake -G Ninja -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEMP_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEMP_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEMP_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEMP_MINGW}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries and headers come from the cross compiler's own root only; the
# build's programs (cmake, python3) from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEMP_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs and tests run here under Wine (the package wine64), each
# build folder with a Wine prefix of its own, made at the first run; Wine's
# own messages stay quiet.
set(ZEMP_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine's loader for 64-bit programs")
