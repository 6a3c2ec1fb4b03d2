# Included by tests/CMakeLists.txt in the sanitizer build (VIBREK_SANITIZE). Python tests there run
# through a launcher that preloads the AddressSanitizer runtime into the uninstrumented interpreter:
# within tests/, VIBREK_PYTHON names that launcher: python2-sanitized or python3-sanitized.
set(VIBREK_ASAN_OPTIONS "detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:strict_init_order=1")
set(VIBREK_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")

execute_process(
  COMMAND ${CMAKE_C_COMPILER} -print-file-name=libasan.so
  OUTPUT_VARIABLE VIBREK_ASAN_RUNTIME
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${VIBREK_ASAN_RUNTIME}" OR NOT EXISTS "${VIBREK_ASAN_RUNTIME}")
  message(FATAL_ERROR "No AddressSanitizer runtime found for ${CMAKE_C_COMPILER}")
endif()

set(VIBREK_SANITIZE_DIR ${CMAKE_CURRENT_LIST_DIR})
if(VIBREK_BUILD_MODULE)
  if(VIBREK_PYTHON_MAJOR EQUAL 3)
    # The C++ runtime as well, preloaded behind the sanitizer's (see python3-sanitized.in).
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
      OUTPUT_VARIABLE VIBREK_CXX_RUNTIME
      OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(VIBREK_SANITIZED_LAUNCHER python${VIBREK_PYTHON_MAJOR}-sanitized)
  set(VIBREK_PYTHON_UNSANITIZED "${VIBREK_PYTHON}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${VIBREK_SANITIZED_LAUNCHER}.in
    ${CMAKE_BINARY_DIR}/${VIBREK_SANITIZED_LAUNCHER} @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(VIBREK_PYTHON ${CMAKE_BINARY_DIR}/${VIBREK_SANITIZED_LAUNCHER})
  if(VIBREK_PYTHON_MAJOR EQUAL 2)
    include(${CMAKE_CURRENT_LIST_DIR}/leak_canary.cmake)
  endif()
endif()
