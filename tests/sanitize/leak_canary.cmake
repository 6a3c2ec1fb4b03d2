# Included by sanitize.cmake: the check that the leak check of the sanitizer build reports what the
# module loses, suppressions (lsan.supp) and all. A copy of a module target is built with the
# VIBREK_LEAK_CANARY hook (binding/leak_canary.cc), which loses one malloc block, one
# PyObject_Malloc block and one NumPy array at import; check_leak_canary.cmake imports that copy
# with the sanitized interpreter and expects exactly those three leaks reported.

# Adds CANARY, a copy of the module target MODULE (same sources, flags and libraries, same file
# name) with the canary compiled in, written to its own folder so that it is imported only where
# that folder is on the path.
function(vibrek_add_leak_canary_module canary module)
  get_target_property(source_dir ${module} SOURCE_DIR)
  get_target_property(sources ${module} SOURCES)
  set(canary_sources ${source_dir}/leak_canary.cc)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source ${source_dir}/${source})
    endif()
    list(APPEND canary_sources ${source})
  endforeach()
  add_library(${canary} MODULE ${canary_sources})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES
                   LINK_OPTIONS OUTPUT_NAME PREFIX SUFFIX C_VISIBILITY_PRESET
                   CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
    get_target_property(value ${module} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${canary} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_definitions(${canary} PRIVATE VIBREK_LEAK_CANARY)
  set_target_properties(${canary} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${canary}
  )
endfunction()

# Adds the test NAME: PYTHON (a sanitized interpreter launcher) imports the module target CANARY
# (a copy of MODULE), finding NumPy on the search path SITE. Building MODULE builds CANARY too.
function(vibrek_add_leak_canary_test name python module canary site)
  add_dependencies(${module} ${canary})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${python}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_leak_canary.cmake
  )
  set_tests_properties(${name} PROPERTIES
    REQUIRED_FILES $<TARGET_FILE:${canary}>
    ENVIRONMENT "PYTHONPATH=$<TARGET_FILE_DIR:${canary}>:${site};PYTHONDONTWRITEBYTECODE=1"
  )
endfunction()

vibrek_add_leak_canary_module(vibrek_leak_canary vibrek_module)
vibrek_add_leak_canary_test(leak_canary_python${VIBREK_PYTHON_MAJOR} ${VIBREK_PYTHON} vibrek_module
  vibrek_leak_canary ${VIBREK_SITE})
