# Cross build for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64.cmake
#
# The posix thread variant of the compiler is used. GCC 12's win32 variant
# has no std::mutex, std::thread or std::condition_variable at all, so the
# standard library would be a different one on each target; the posix
# variant has them, at the price of linking winpthread, which goes into the
# executable like everything else (see the static link below).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(JQ_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${JQ_MINGW_TRIPLE}-g++-posix REQUIRED)
# C is needed only by GoogleTest's own CMake files.
find_program(CMAKE_C_COMPILER NAMES ${JQ_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${JQ_MINGW_TRIPLE}-windres REQUIRED)
# The package's strip (CPack): the host's strip cannot read PE files, and
# the compiler's "-posix" suffix keeps CMake from guessing the name.
find_program(CMAKE_STRIP NAMES ${JQ_MINGW_TRIPLE}-strip REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${JQ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable is linked statically (libgcc, libstdc++, winpthread), so
# jqjob.exe runs on a workstation, and the tests run under wine, with no
# compiler DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the .exe files (test discovery included) through wine, in a
# prefix of its own inside the build folder, with wine's debug channels off.
include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
