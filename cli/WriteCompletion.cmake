# Writes one shell's completion script as the built varo prints it:
#   cmake -DVARO=<varo> -DSHELL_NAME=bash|zsh|fish -DOUTPUT=<file> -P WriteCompletion.cmake
execute_process(COMMAND "${VARO}" --completion "${SHELL_NAME}"
                OUTPUT_FILE "${OUTPUT}.new" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.new")
    message(FATAL_ERROR "varo --completion ${SHELL_NAME} failed: ${result}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
