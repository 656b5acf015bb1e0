# Writes one shell's completion for vfsunpack, as the program makes it from its own table of
# commands and options:
#   cmake -DPROGRAM=vfsunpack -DSHELL_NAME=bash -DOUTPUT=file -P completion.cmake
execute_process(COMMAND ${PROGRAM} completion ${SHELL_NAME} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${PROGRAM} completion ${SHELL_NAME} failed: ${status}")
endif()
