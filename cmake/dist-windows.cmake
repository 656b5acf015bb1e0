# `make dist-windows` (the target `dist`): the zip a Windows user unpacks and runs, with the
# window program, vfsunpack.exe, Oxlib.dll, Projects\FileNames.list and a short README.txt. The
# files are checked as shipped (tests/windows/check-files.sh) before they are zipped.
set(VFS_DIST_NAME brimvale-vfs-unpacker)
set(VFS_DIST_ZIP ${PROJECT_BINARY_DIR}/${VFS_DIST_NAME}-windows.zip)
set(dist_stage ${PROJECT_BINARY_DIR}/dist)
set(dist_folder ${dist_stage}/${VFS_DIST_NAME})
# Windows' own line ends, for Notepad of any age.
configure_file(${PROJECT_SOURCE_DIR}/resources/README-windows.txt ${PROJECT_BINARY_DIR}/dist-README.txt @ONLY
  NEWLINE_STYLE CRLF)

find_program(VFS_ZIP zip)
if(VFS_ZIP)
  set(zip_command ${CMAKE_COMMAND} -E chdir ${dist_stage} ${VFS_ZIP} -q -r -X ${VFS_DIST_ZIP} ${VFS_DIST_NAME})
else()
  set(zip_command ${CMAKE_COMMAND} -E echo "zip is missing (Debian: zip; make deps-dist installs it)"
      COMMAND ${CMAKE_COMMAND} -E false)
endif()

add_custom_command(OUTPUT ${VFS_DIST_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${dist_stage} ${VFS_DIST_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dist_folder}/Projects
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:brimvale-vfs-unpacker> $<TARGET_FILE:vfsunpack> $<TARGET_FILE:Oxlib>
          ${dist_folder}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/Projects/FileNames.list ${dist_folder}/Projects/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/dist-README.txt ${dist_folder}/README.txt
  COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/check-files.sh ${CMAKE_SYSTEM_PROCESSOR} ${dist_folder}/Oxlib.dll
          ${dist_folder}/vfsunpack.exe ${dist_folder}/brimvale-vfs-unpacker.exe
  COMMAND ${zip_command}
  DEPENDS brimvale-vfs-unpacker vfsunpack Oxlib ${PROJECT_SOURCE_DIR}/Projects/FileNames.list
          ${PROJECT_BINARY_DIR}/dist-README.txt ${PROJECT_SOURCE_DIR}/tests/windows/check-files.sh
  COMMENT "Zipping ${VFS_DIST_NAME}-windows.zip"
  VERBATIM)
add_custom_target(dist DEPENDS ${VFS_DIST_ZIP})

# Where the programs cannot run (the 32-bit build), the zip is made and its contents checked.
if(VFS_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME windows_zip_holds_what_a_user_runs
    COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/check-zip.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${VFS_DIST_ZIP})
  set_tests_properties(windows_zip_holds_what_a_user_runs PROPERTIES SKIP_RETURN_CODE 77)
endif()
