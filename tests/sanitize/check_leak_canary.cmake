# Imports the leak-canary build of the module with a sanitized interpreter and checks that the leak
# check at exit reports exactly the three blocks the canary loses, each allocated from the canary:
# one from malloc, one from PyObject_Malloc, the data of one NumPy array (sizes in
# binding/leak_canary.h). Any other report means a leak of the module's import that the
# suppressions do not cover; a missing one, a suppression that hides the module's leaks.
#   cmake -DPYTHON=path/to/python2-sanitized -P check_leak_canary.cmake
# (PYTHONPATH names the canary build's folder first.)
set(malloc_bytes 1111)
set(pyobject_malloc_bytes 2222)
set(array_bytes 3333)

execute_process(
  COMMAND ${PYTHON} -c "import sys, vibrek; sys.stdout.write(vibrek.__file__)"
  RESULT_VARIABLE status OUTPUT_VARIABLE module_file ERROR_VARIABLE err)
message("imported ${module_file}; exit status ${status}")
if(NOT module_file MATCHES "/vibrek_leak_canary/vibrek[^/]*$")
  message(FATAL_ERROR "did not import the leak-canary build of the module:\n${err}")
endif()

string(REGEX MATCHALL "[A-Za-z]+ leak of [^\n]*\n(    #[^\n]*\n)*" reports "${err}")
string(REGEX MATCH "SUMMARY: [^\n]*" summary "${err}")
foreach(report IN LISTS reports)
  message("${report}")
endforeach()
message("${summary}")

list(LENGTH reports count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "expected the canary's three leaks, found ${count} reports:\n${err}")
endif()
foreach(bytes IN ITEMS ${malloc_bytes} ${pyobject_malloc_bytes} ${array_bytes})
  set(found FALSE)
  foreach(report IN LISTS reports)
    if(report MATCHES "^Direct leak of ${bytes} byte\\(s\\) in 1 object\\(s\\) allocated from:\n"
       AND report MATCHES " in vibrek::lose_canary_blocks\\(\\) ")
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "no report of the canary's block of ${bytes} bytes:\n${err}")
  endif()
endforeach()
math(EXPR total "${malloc_bytes} + ${pyobject_malloc_bytes} + ${array_bytes}")
if(NOT summary STREQUAL "SUMMARY: AddressSanitizer: ${total} byte(s) leaked in 3 allocation(s).")
  message(FATAL_ERROR "unexpected summary '${summary}'")
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "the interpreter exited with status 0 despite the leaks")
endif()
