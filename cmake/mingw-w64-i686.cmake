# Cross build for 32-bit Windows, the system the program is made for. Its programs are built
# and their files checked here; 32-bit code cannot run on every Linux machine (some kernels run
# no 32-bit code at all), so the tests run from the 64-bit build of the same sources.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
