# Writes the manual page as the built varo prints it:
#   cmake -DVARO=<varo> -DOUTPUT=<file> -P WriteManualPage.cmake
execute_process(COMMAND "${VARO}" --manpage OUTPUT_FILE "${OUTPUT}.new" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.new")
    message(FATAL_ERROR "varo --manpage failed: ${result}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
