# Runs the C or Fortran example (EXAMPLE) and checks what it prints: one line per period, in the
# order of its periods 0.1, 0.5 and 2 s, the largest acceleration on the line of the input's own
# 0.5 s period (the resonance), and every displacement and acceleration the kernel's results
# (binary32, printed to nine significant digits, which tell every binary32 value apart), so a caller
# that passes an argument wrongly through the C or Fortran interface fails.
#   cmake -DEXAMPLE=path/to/native_spectrum -P check_native_spectrum.cmake
execute_process(COMMAND ${EXAMPLE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "native_spectrum exited with ${status}:\n${out}${err}")
endif()
set(expected "0.10 2.43703456E-04 9.66791272E-01\n0.50 1.81456320E-02 2.88274503E+00\n2.00 2.81697735E-02 2.82728910E-01\n")

string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(peak_period "")
set(peak_acc 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9.]+) ([0-9.E+-]+) ([0-9.E+-]+)$")
    message(FATAL_ERROR "native_spectrum printed a line that is not period, displacement, acceleration: '${line}'")
  endif()
  if(CMAKE_MATCH_3 GREATER peak_acc)
    set(peak_acc ${CMAKE_MATCH_3})
    set(peak_period ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT peak_period STREQUAL "0.50")
  message(FATAL_ERROR "the largest acceleration (${peak_acc}) is at ${peak_period} s, not at the input's 0.50 s:\n${out}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "native_spectrum printed\n${out}instead of\n${expected}")
endif()
