# Tests start Python peers hundreds of times. A version manager's shim in front
# of python3 can cost more than the peer itself, so tests run the interpreter
# python3 leads to, through a folder put first on their PATH:
# TESSEL_TEST_BIN/python3, a link to it. Sets TESSEL_PYTHON to the link.
execute_process(COMMAND python3 -c "import sys; print(sys.executable)"
  OUTPUT_VARIABLE _python OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _python_status)
if(NOT _python_status EQUAL 0 OR NOT EXISTS "${_python}")
  message(FATAL_ERROR "The tests need python3 on the PATH")
endif()
# Configured again with that folder on the PATH (make run from a test or a
# benchmark), python3 is the link itself: the link keeps the interpreter.
file(REAL_PATH "${_python}" _python)
set(TESSEL_PYTHON ${TESSEL_TEST_BIN}/python3)
file(MAKE_DIRECTORY ${TESSEL_TEST_BIN})
file(CREATE_LINK ${_python} ${TESSEL_PYTHON} SYMBOLIC)
