# Installing on Linux (`cmake --install`), and the Debian package that CPack makes of the same
# files (`make package`). Under the prefix (/usr in the package):
#
#   lib/brimvale-vfs-unpacker/    the programs, libOxlib.so and Projects/FileNames.list: a folder of
#                                 their own, as the programs load the library and read the names
#                                 list from the folder they are in and nowhere else
#   bin/                          vfsunpack and brimvale-vfs-unpacker, relative links into it
#   share/applications/           the window program's desktop entry
#   share/icons/hicolor/32x32/    its icon, at the one size it is drawn in
#   share/mime/packages/          the archives' file type
#   share/man/man1/               the manual pages
#   share/bash-completion/completions/, share/zsh/vendor-completions/,
#   share/fish/vendor_completions.d/  vfsunpack's completions for bash, zsh and fish
#   share/doc/brimvale-vfs-unpacker/   copyright and changelog
#
# Nothing of the tests, the benchmarks or the sample archive's writer is installed.

include(GNUInstallDirs)

set(VFS_PACKAGE_NAME brimvale-vfs-unpacker)
# Not CMAKE_INSTALL_LIBDIR: the programs' own folder holds programs, and has no architecture
# in its name, as Debian's private folders under /usr/lib do not.
set(VFS_PROGRAM_DIR lib/${VFS_PACKAGE_NAME})
set(VFS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${VFS_PACKAGE_NAME})

set(VFS_INSTALLED_PROGRAMS vfsunpack)
if(TARGET brimvale-vfs-unpacker)
  list(APPEND VFS_INSTALLED_PROGRAMS brimvale-vfs-unpacker)
endif()
install(TARGETS ${VFS_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${VFS_PROGRAM_DIR})
# A shared library is loaded, not run: no execute bits.
install(TARGETS Oxlib LIBRARY DESTINATION ${VFS_PROGRAM_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/Projects/FileNames.list DESTINATION ${VFS_PROGRAM_DIR}/Projects)

# The links on the PATH: relative, so that the tree works wherever it is unpacked, and the
# programs, which find their folder through the link's target, still find their files.
set(links ${PROJECT_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${links})
foreach(program IN LISTS VFS_INSTALLED_PROGRAMS)
  file(RELATIVE_PATH target /${CMAKE_INSTALL_BINDIR} /${VFS_PROGRAM_DIR}/${program})
  file(CREATE_LINK ${target} ${links}/${program} SYMBOLIC)
  install(FILES ${links}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The desktop entry, its icon and the archives' file type. brimvale.png is brimvale.xpm as a
# 32 x 32 PNG (convert brimvale.xpm PNG32:brimvale.png).
if(TARGET brimvale-vfs-unpacker)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/brimvale-vfs-unpacker.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/brimvale.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME ${VFS_PACKAGE_NAME}.png)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/resources/brimvale-vfs-unpacker.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# Manual pages and the changelog are installed compressed, as Debian has them: gzip -n keeps
# the build's time and the file name out of the file.
set(VFS_PACKAGE_MAINTAINER "Brimvale VFS Unpacker authors <${VFS_BUG_ADDRESS}>"
  CACHE STRING "The package's maintainer, as Name <address>")
string(TIMESTAMP VFS_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)

set(compressed ${PROJECT_BINARY_DIR}/packaging/gz)
set(VFS_MANUAL_PAGES ${PROJECT_SOURCE_DIR}/docs/vfsunpack.1)
if(TARGET brimvale-vfs-unpacker)
  list(APPEND VFS_MANUAL_PAGES ${PROJECT_SOURCE_DIR}/docs/brimvale-vfs-unpacker.1)
endif()
set(compressed_files)
foreach(source IN LISTS VFS_MANUAL_PAGES ITEMS ${PROJECT_BINARY_DIR}/packaging/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${compressed}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${compressed}/${name}
    COMMAND gzip -9nf ${compressed}/${name}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND compressed_files ${compressed}/${name}.gz)
endforeach()
add_custom_target(package_files ALL DEPENDS ${compressed_files})
foreach(page IN LISTS VFS_MANUAL_PAGES)
  get_filename_component(name ${page} NAME)
  install(FILES ${compressed}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${compressed}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${VFS_DOC_DIR})

# The shells' completions, made by the program from the table of commands and options that its
# parser and its help come from, never kept by hand beside them.
set(VFS_COMPLETIONS ${PROJECT_BINARY_DIR}/completions)
set(completion_files)
foreach(shell_and_file IN ITEMS "bash|vfsunpack" "zsh|_vfsunpack" "fish|vfsunpack.fish")
  string(REPLACE "|" ";" shell_and_file ${shell_and_file})
  list(GET shell_and_file 0 shell)
  list(GET shell_and_file 1 file)
  add_custom_command(
    OUTPUT ${VFS_COMPLETIONS}/${shell}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VFS_COMPLETIONS}/${shell}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vfsunpack> -DSHELL_NAME=${shell}
            -DOUTPUT=${VFS_COMPLETIONS}/${shell}/${file} -P ${PROJECT_SOURCE_DIR}/cmake/completion.cmake
    DEPENDS vfsunpack ${PROJECT_SOURCE_DIR}/cmake/completion.cmake
    VERBATIM)
  list(APPEND completion_files ${VFS_COMPLETIONS}/${shell}/${file})
endforeach()
add_custom_target(completions ALL DEPENDS ${completion_files})
install(FILES ${VFS_COMPLETIONS}/bash/vfsunpack DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${VFS_COMPLETIONS}/zsh/_vfsunpack DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${VFS_COMPLETIONS}/fish/vfsunpack.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VFS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VFS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "unpacker for the VFS archives of the game Brimvale
The game Brimvale keeps its files in VFS archives, whose table names each
entry only by a 32-bit hash of its file name. This package unpacks such an
archive into a folder tree beside it, naming the entries from a list of known
file names; an entry that no listed name matches is written under __Unknown/.
.
It holds two programs on one core: a window program, which lists the entries
as it unpacks them and shows the hash of any name typed in, and vfsunpack, for
the command line, which lists and extracts archives and helps find the names
of unknown entries.")
# The libraries the programs link are worked out from the programs themselves (dpkg-shlibdeps),
# by cmake/deb-depends.cmake rather than CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS, which would
# add maintainer scripts that run ldconfig for nothing (see there). Beyond those, the window
# program needs a platform plugin of Qt to show any window at all, which Qt's own packages only
# recommend.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-depends.cmake)
set(CPACK_VFS_SHLIBDEPS_FILES)
foreach(program IN LISTS VFS_INSTALLED_PROGRAMS ITEMS libOxlib.so)
  list(APPEND CPACK_VFS_SHLIBDEPS_FILES ${VFS_PROGRAM_DIR}/${program})
endforeach()
if(TARGET brimvale-vfs-unpacker)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
