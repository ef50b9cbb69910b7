# Runs VALIDATOR on DESKTOP_FILE and fails on any word from it: errors, warnings and hints
# alike (the validator exits 0 on hints).
execute_process(COMMAND ${VALIDATOR} ${DESKTOP_FILE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate (exit ${rc}):\n${out}${err}")
endif()
