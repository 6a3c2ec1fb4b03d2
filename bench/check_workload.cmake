# Runs the C++ and the Python definition of the typical workload and fails unless both print the
# same digest of their arrays' bits.
#   cmake -DDIGEST=<bench_workload_digest> -DPYTHON=<interpreter> -DSCRIPT=<typical_workload.py> -P ...
execute_process(COMMAND ${DIGEST} OUTPUT_VARIABLE native RESULT_VARIABLE native_rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${PYTHON} ${SCRIPT} OUTPUT_VARIABLE python RESULT_VARIABLE python_rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT native_rc EQUAL 0 OR NOT python_rc EQUAL 0)
  message(FATAL_ERROR "digest programs failed: ${native_rc}, ${python_rc}")
endif()
if(NOT native MATCHES "^[0-9a-f]+$" OR NOT native STREQUAL python)
  message(FATAL_ERROR "typical workload differs: C++ ${native}, Python ${python}")
endif()
message(STATUS "typical workload digest ${native} in both")
