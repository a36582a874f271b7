# Windows x86-64 programs cross-built with Debian's mingw-w64, posix-thread variant (std::thread
# and std::mutex need it), run under wine where the build runs what it builds (the tests).
# QUAVEL_PINNED_PREFIX is the prefix scripts/build-windows-deps prints: libraries, headers and
# CMake packages are looked for there, in QUAVEL_QT_PREFIX (scripts/build-windows-qt: the window's
# Qt) and in mingw's own folder, never in the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUAVEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUAVEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUAVEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUAVEL_MINGW}-windres)
set(CMAKE_AR ${QUAVEL_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUAVEL_MINGW}-ranlib CACHE FILEPATH "")
# The toolchain file is read again for each check CMake compiles; the prefix goes along.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUAVEL_PINNED_PREFIX QUAVEL_QT_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${QUAVEL_MINGW} ${QUAVEL_PINNED_PREFIX} ${QUAVEL_QT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QUAVEL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
  if(QUAVEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUAVEL_WINE})
  endif()
endif()
