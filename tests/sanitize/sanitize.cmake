# Included by tests/CMakeLists.txt in the sanitizer build (VIBREK_SANITIZE). Python tests there run
# through a launcher that preloads the AddressSanitizer runtime into the uninstrumented interpreter:
# within tests/, VIBREK_PYTHON (and under 2.7 VIBREK_PYTHON2) names that launcher: python2-sanitized
# or python3-sanitized.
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
if(VIBREK_BUILD_MODULE AND VIBREK_PYTHON_MAJOR EQUAL 3)
  # The C++ runtime as well, preloaded behind the sanitizer's (see python3-sanitized.in).
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
    OUTPUT_VARIABLE VIBREK_CXX_RUNTIME
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(VIBREK_PYTHON3_UNSANITIZED "${VIBREK_PYTHON}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/python3-sanitized.in ${CMAKE_BINARY_DIR}/python3-sanitized
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(VIBREK_PYTHON ${CMAKE_BINARY_DIR}/python3-sanitized)
elseif(VIBREK_BUILD_MODULE)
  set(VIBREK_PYTHON2_UNSANITIZED "${VIBREK_PYTHON}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/python2-sanitized.in ${CMAKE_BINARY_DIR}/python2-sanitized
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(VIBREK_PYTHON2 ${CMAKE_BINARY_DIR}/python2-sanitized)
  set(VIBREK_PYTHON ${VIBREK_PYTHON2})
  include(${CMAKE_CURRENT_LIST_DIR}/leak_canary.cmake)
endif()
