# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix:
# the posix thread model, which std::thread and std::mutex need), against the
# Qt and libcurl that scripts/build-qt-windows and scripts/build-curl-windows
# build into the cache. Where Wine is installed, ctest runs the test programs
# under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOSTREL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOSTREL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOSTREL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VOSTREL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VOSTREL_MINGW})
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(VOSTREL_WINDOWS_CACHE "$ENV{XDG_CACHE_HOME}/vostrel")
else()
  set(VOSTREL_WINDOWS_CACHE "$ENV{HOME}/.cache/vostrel")
endif()
foreach(library qt6-windows curl-windows)
  # The real folder, so that a rebuilt library is a new path to CMake.
  get_filename_component(prefix "${VOSTREL_WINDOWS_CACHE}/${library}/current/prefix" REALPATH)
  if(EXISTS "${prefix}")
    list(APPEND CMAKE_FIND_ROOT_PATH "${prefix}")
    list(APPEND CMAKE_PREFIX_PATH "${prefix}")
  endif()
endforeach()
# Qt's tools (moc, rcc, uic) run here: Debian's, of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)


# Debian installs wine64 outside PATH unless the wine package is there too.
find_program(VOSTREL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VOSTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSTREL_WINE})
endif()
