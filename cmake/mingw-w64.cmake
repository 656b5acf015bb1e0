# The part of the MinGW-w64 cross builds (Debian's g++-mingw-w64-*) that both word sizes share;
# the toolchain files beside this one set MINGW_TRIPLET and include it.
set(CMAKE_SYSTEM_NAME Windows)

# GoogleTest needs std::mutex, which only the posix thread model has in this compiler; its
# threading library is linked in statically like the rest of the run-time.
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-times go into each program, so that a program needs nothing beside it but
# Oxlib.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
