# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix:
# the posix thread model, which std::thread and std::mutex need). The programs
# are linked statically, so an .exe runs without MinGW's DLLs beside it. Where
# Wine is installed, ctest runs the test programs under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOSTREL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOSTREL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOSTREL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VOSTREL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VOSTREL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian installs wine64 outside PATH unless the wine package is there too.
find_program(VOSTREL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VOSTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSTREL_WINE})
endif()
