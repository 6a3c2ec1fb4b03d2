# Runs the C or Fortran intensity example (EXAMPLE) and checks that it prints the kernel's values:
# the nine measures of its record and the rotated peaks of its pair, binary32 printed to nine
# significant digits (which tell every binary32 value apart), the same lines from either language.
# tests/package/vibrek_hpp_test.cc checks the C++ interface against the C entry points.
#   cmake -DEXAMPLE=path/to/native_intensity -P check_native_intensity.cmake
execute_process(COMMAND ${EXAMPLE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "native_intensity exited with ${status}:\n${out}${err}")
endif()
set(expected "pga 8.85170281E-01\npgv 1.37759308E+02\npgd 3.85486572E+02\narias 3.81653333E+00\nd5_75 5.97128689E-01\nd5_95 1.40425408E+00\ncav 6.30779505E-01\ncav5 6.29494309E-01\nbracketed 2.90363789E+00\nrotd50 8.17821324E-01 1.07980881E+02 2.72580170E+02\nrotd100 8.85170281E-01 1.37759308E+02 3.85486572E+02\n")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "native_intensity printed\n${out}instead of\n${expected}")
endif()
