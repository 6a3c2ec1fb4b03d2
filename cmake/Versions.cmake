# The interpreter matrix of versions.txt (its section [matrix]), for the tests:
#   VIBREK_PYTHON3_MATRIX    every Python 3 version the module is tested on, e.g. 3.9;3.10;...
#   VIBREK_PYTHON3_DEFAULT   the ones scripts/test runs by default (the others: --all-pythons)
#   VIBREK_PYTHON3_NEWEST    the one that runs the tool
# read by scripts/versions, the scripts' own reader of the file; a change to it configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/versions.txt)
foreach(key IN ITEMS python3 python3-default python3-newest)
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/versions matrix ${key}
    OUTPUT_VARIABLE value
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR value STREQUAL "")
    message(FATAL_ERROR "versions.txt names no ${key} in its [matrix]")
  endif()
  string(REGEX REPLACE "[ \t]+" ";" vibrek_versions_${key} "${value}")
endforeach()
set(VIBREK_PYTHON3_MATRIX "${vibrek_versions_python3}")
set(VIBREK_PYTHON3_DEFAULT "${vibrek_versions_python3-default}")
set(VIBREK_PYTHON3_NEWEST "${vibrek_versions_python3-newest}")
