# Every form of the version comes from the one that project() sets: MAJOR.MINOR.PATCH.TWEAK, the
# fourth number being the revision. For 0.0.1.7:
#
#   the window's status bar                       v0.0.1b [r7]     vMAJOR.MINOR.PATCHb [rTWEAK]
#   Windows: fixed file and product version,      0.0.0.1          0.MAJOR.MINOR.PATCH, the three
#            and the file version's text                           numbers in four places, from
#                                                                  the right
#   Windows: the product version's text           1.0.0.0          the same whatever the version,
#                                                                  as the manifest's own version
#   the Debian package, `vfsunpack --version`     0.0.1.7          the version itself
#
# Included code reaches them through version.h, made here; link brimvale_version.

if(PROJECT_VERSION_TWEAK STREQUAL "")
  message(FATAL_ERROR "project(VERSION) takes four numbers here: the fourth is the revision")
endif()

set(VFS_VERSION_TEXT
    "v${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}b [r${PROJECT_VERSION_TWEAK}]")
set(VFS_WINDOWS_VERSION "0.${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
string(REPLACE "." "," VFS_WINDOWS_VERSION_COMMAS "${VFS_WINDOWS_VERSION}")
set(VFS_WINDOWS_PRODUCT_VERSION_TEXT "1.0.0.0")

# Where `vfsunpack --help` sends bug reports; the package's maintainer address by default.
set(VFS_BUG_ADDRESS "maintainers@users.noreply.c-seed-e227868d.example"
  CACHE STRING "The address that --help gives for bug reports")
# As packaging/copyright says them.
set(VFS_COPYRIGHT_TEXT "Copyright (C) the Brimvale VFS Unpacker authors.")
set(VFS_LICENSE_TEXT "No licence is granted yet: the authors keep all rights to this program.")

configure_file(${PROJECT_SOURCE_DIR}/resources/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
add_library(brimvale_version INTERFACE)
target_include_directories(brimvale_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
