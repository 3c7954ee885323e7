# Layers.*: builds TARGET in BUILD_DIR and passes only when the build fails and names HEADER in an error,
# as every compiler does for an include it cannot resolve; any other outcome is the test's failure.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(log "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled: ${HEADER} is visible where the layers forbid it")
endif()
string(REPLACE "." "\\." header_pattern "${HEADER}")
if(NOT log MATCHES "error[^\n]*${header_pattern}")
  message(FATAL_ERROR "${TARGET} failed to build, but not on ${HEADER}:\n${log}")
endif()
message(STATUS "${TARGET}: ${HEADER} does not resolve, as it must not")
