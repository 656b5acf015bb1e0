# Cross build for 64-bit Windows: the same sources as the 32-bit build, with programs that 64-bit
# Wine runs on any x86-64 Linux machine. The tests of the Windows side run from this build.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run)
