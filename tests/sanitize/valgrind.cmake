# Included by tests/CMakeLists.txt outside the sanitizer build: valgrind's memcheck over the
# GoogleTest binary, failing on any error or leak. Skipped where valgrind is not installed.
find_program(VIBREK_VALGRIND valgrind)
if(VIBREK_VALGRIND AND TARGET kernel_tests)
  add_test(NAME kernel_tests_memcheck
    COMMAND ${VIBREK_VALGRIND} --tool=memcheck --error-exitcode=1 --leak-check=full
            --errors-for-leak-kinds=definite,indirect,possible $<TARGET_FILE:kernel_tests>
  )
endif()
