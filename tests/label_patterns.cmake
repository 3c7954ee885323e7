# Labels.<file>: every gtest pattern that gives a file's tests a label must match one of them at least.
# cmake -DBINARY=test_program -DPATTERNS="A.B*|C/D.E/1" -P label_patterns.cmake
string(REPLACE "|" ";" patterns "${PATTERNS}")
foreach(pattern IN LISTS patterns)
  execute_process(COMMAND ${BINARY} --gtest_list_tests --gtest_filter=${pattern}
                  OUTPUT_VARIABLE listed RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${BINARY} --gtest_list_tests failed (${status})")
  endif()
  # Listed tests are indented under their suite's line.
  if(NOT listed MATCHES "(^|\n)  [^ \n]")
    message(FATAL_ERROR "the label pattern ${pattern} matches no test of ${BINARY}: was it renamed?")
  endif()
endforeach()
