# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once the package's files are laid out in its staging
# folder: adds the libraries that the programs need, as dpkg-shlibdeps works them out from the
# programs themselves, to the package's Depends. CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS does
# the same, but also gives the package maintainer scripts that run ldconfig whenever it holds a
# shared library under /usr/lib; ours, libOxlib.so, lies in the programs' own folder, which the
# dynamic linker's cache never looks at, so those scripts would run for nothing at every install
# and removal.
#
# In: CPACK_TEMPORARY_DIRECTORY (the staging folder), CPACK_PACKAGING_INSTALL_PREFIX, and
# CPACK_VFS_SHLIBDEPS_FILES, the programs and libraries to look at, relative to the prefix.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
set(binaries)
foreach(file IN LISTS CPACK_VFS_SHLIBDEPS_FILES)
  list(APPEND binaries ${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/${file})
endforeach()

# dpkg-shlibdeps wants a source package's control file, and finds a library that the programs
# load through $ORIGIN inside the package from the folder that holds DEBIAN/: both are made for
# it, and removed afterwards.
file(MAKE_DIRECTORY ${staged}/debian ${staged}/DEBIAN)
file(WRITE ${staged}/debian/control "")
execute_process(COMMAND dpkg-shlibdeps -O ${binaries}
  WORKING_DIRECTORY ${staged}
  OUTPUT_VARIABLE found
  ERROR_VARIABLE problems
  RESULT_VARIABLE status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${staged}/debian ${staged}/DEBIAN)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${binaries}:\n${problems}")
endif()

string(REGEX REPLACE "^.*Depends=" "" found "${found}")
if(found AND CPACK_DEBIAN_PACKAGE_DEPENDS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${found}")
elseif(found)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${found}")
endif()
