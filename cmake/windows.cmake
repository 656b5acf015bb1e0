# The parts of the build that only Windows has: the hash library's name, the executable's
# resources, GoogleTest built from source for the cross compiler, and the tests that run the
# Windows programs themselves.

# Names below an open folder are opened relative to its handle, which only ntdll's own calls do.
target_link_libraries(core_platform PRIVATE ntdll)

# Programs load "Oxlib.dll" by that name, without the "lib" that MinGW would put in front.
set_target_properties(Oxlib PROPERTIES PREFIX "" IMPORT_PREFIX "")

# The sample archive is written by a program of the build; a build that cannot run its programs
# leaves it out.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set_property(TARGET sample PROPERTY EXCLUDE_FROM_ALL TRUE)
endif()

# Icon, manifest and version information: the same resources as the window program's.
target_sources(vfsunpack PRIVATE ${PROJECT_SOURCE_DIR}/resources/brimvale.rc)

if(VFS_BUILD_TESTS)
  enable_testing()
  # Debian ships GoogleTest as source (libgtest-dev, /usr/src/googletest); built here with the
  # cross compiler, it provides the same GTest::gtest targets as the installed package.
  if(NOT TARGET GTest::gtest)
    set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
  add_subdirectory(tests/windows)
endif()
