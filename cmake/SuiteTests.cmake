# Read by ctest: registers one test for each suite of a test program, run in
# one process. A sanitized process takes about half a CPU-second to start and
# end (the leak check's scan most of it), over twice what most cases take.
# Set before: PROGRAM, NAME (the tests' prefix), EXCLUDE (a gtest filter of
# the cases left out, "" or "-A.*:B.c"), TIMEOUT (seconds per case), PYTHON
# and TEST_BIN (the tests' python3 and the folder put first on their PATH).
if(NOT EXISTS "${PROGRAM}")
  add_test("${NAME}_NOT_BUILT" "${PROGRAM}")
  return()
endif()
set(_list_filter "*${EXCLUDE}")
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_filter=${_list_filter}"
  OUTPUT_VARIABLE _listed RESULT_VARIABLE _status TIMEOUT 120)
if(NOT _status EQUAL 0)
  add_test("${NAME}_NOT_LISTED" "${PROGRAM}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" _lines "${_listed}")
set(_suites "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.")
    set(_suite "${CMAKE_MATCH_1}")
    list(APPEND _suites "${_suite}")
    set(_cases_${_suite} 0)
  elseif(_line MATCHES "^  [^ ]" AND DEFINED _suite)
    math(EXPR _cases_${_suite} "${_cases_${_suite}} + 1")
  endif()
endforeach()
foreach(_suite IN LISTS _suites)
  set(_name "${NAME}:${_suite}")
  add_test("${_name}" "${PROGRAM}" "--gtest_filter=${_suite}.*${EXCLUDE}")
  math(EXPR _seconds "${TIMEOUT} * ${_cases_${_suite}}")
  set_tests_properties("${_name}" PROPERTIES TIMEOUT ${_seconds}
    ENVIRONMENT "TESSEL_TEST_PYTHON=${PYTHON}"
    ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${TEST_BIN}")
endforeach()
