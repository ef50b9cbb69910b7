# Runs SCRIPT on a source file in WORK_DIR whose includes are: an absolute path, a file beside it,
# a header of a folder owned by "lang" and one under a subfolder of it. Linking lang, the check
# passes; without it, it fails naming both lang includes and no other.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(source ${WORK_DIR}/a.cpp)
file(WRITE ${source} "#include \"/usr/include/stdio.h\"\n#include \"beside.h\"\n"
                     "#include \"lang/compiler.h\"\n#include \"lang/deep/part.h\"\n")

function(run_check allowed out_rc out_text)
  set(config ${WORK_DIR}/config.cmake)
  file(WRITE ${config} "set(TARGET t)\nset(FILES ${source})\nset(ALLOWED \"${allowed}\")\n"
                       "set(OWNERS \"lang=lang\")\nset(ROOT ${WORK_DIR})\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DCONFIG=${config} -DSTAMP=${WORK_DIR}/ok -P ${SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check("lang" rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "linking lang, the check failed (${rc}): ${text}")
endif()
run_check("" rc text)
if(rc EQUAL 0 OR NOT text MATCHES "lang/compiler\\.h\" is lang's" OR
   NOT text MATCHES "lang/deep/part\\.h\" is lang's" OR text MATCHES "stdio|beside")
  message(FATAL_ERROR "without lang, the check gave (${rc}): ${text}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
