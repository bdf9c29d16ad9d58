# Tests start Python peers hundreds of times. A version manager's shim in front
# of python3 can cost more than the peer itself, so tests run the interpreter
# python3 leads to, through a folder put first on their PATH:
# TESSEL_TEST_BIN/python3, a link to it. Sets TESSEL_PYTHON to the link.
# The folder is a virtual environment of that interpreter without its
# site-packages (pyvenv.cfg): the .pth files installed there run at every
# start, and can take longer than the rest of the start. The tests' Python
# code uses the standard library alone.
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
get_filename_component(_python_home "${_python}" DIRECTORY)
file(WRITE ${TESSEL_TEST_BIN}/pyvenv.cfg "home = ${_python_home}\ninclude-system-site-packages = false\n")
