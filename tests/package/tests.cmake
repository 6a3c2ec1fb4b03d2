# Included by tests/CMakeLists.txt: the package as users get it. package_install installs the
# component "native" into test-prefix/ of the build folder and checks the files; the consumer
# project in this folder is then configured and built against that prefix with find_package
# (test-consumer/), and the C example is compiled with the README's pkg-config commands. Every
# program's output goes through the example's check (check_native_spectrum.cmake), so C and Fortran
# print the same table.
include(GNUInstallDirs)
find_program(VIBREK_PKG_CONFIG pkg-config REQUIRED)

set(VIBREK_TEST_PREFIX ${CMAKE_BINARY_DIR}/test-prefix)
set(VIBREK_TEST_CONSUMER ${CMAKE_BINARY_DIR}/test-consumer)
set(VIBREK_CHECK_EXAMPLE ${PROJECT_SOURCE_DIR}/tests/kernel/check_native_spectrum.cmake)

add_test(NAME package_install
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DPREFIX=${VIBREK_TEST_PREFIX}
          -DCONSUMER=${VIBREK_TEST_CONSUMER} -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
          -DINCLUDEDIR=${CMAKE_INSTALL_INCLUDEDIR} -DVERSION=${PROJECT_VERSION}
          -DREADELF=${CMAKE_READELF} -P ${CMAKE_CURRENT_LIST_DIR}/install_prefix.cmake
)
set_tests_properties(package_install PROPERTIES FIXTURES_SETUP vibrek_installed)

add_test(NAME package_consumer_build
  COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${CMAKE_CURRENT_LIST_DIR} ${VIBREK_TEST_CONSUMER}
          --build-generator ${CMAKE_GENERATOR} --build-makeprogram ${CMAKE_MAKE_PROGRAM}
          --build-options -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${VIBREK_TEST_PREFIX}
                          -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
                          -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                          -DVIBREK_EXAMPLES=${PROJECT_SOURCE_DIR}/examples
                          -DVIBREK_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data
                          -DVIBREK_TEST_HEADERS=${PROJECT_SOURCE_DIR}/tests/kernel
)
set_tests_properties(package_consumer_build PROPERTIES
  FIXTURES_REQUIRED vibrek_installed
  FIXTURES_SETUP vibrek_consumer
)

foreach(program IN ITEMS spectrum_shared spectrum_static spectrum_fortran spectrum_fortran_static)
  add_test(NAME package_${program}
    COMMAND ${CMAKE_COMMAND} -DEXAMPLE=${VIBREK_TEST_CONSUMER}/${program} -P ${VIBREK_CHECK_EXAMPLE}
  )
  set_tests_properties(package_${program} PROPERTIES FIXTURES_REQUIRED vibrek_consumer)
endforeach()
add_test(NAME package_cxx_interface COMMAND ${VIBREK_TEST_CONSUMER}/vibrek_hpp_test)
set_tests_properties(package_cxx_interface PROPERTIES FIXTURES_REQUIRED vibrek_consumer)

# The README's pkg-config commands as written, on the C example (the shared and the static program).
add_test(NAME package_pkg_config_readme
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/pkg_config_build.sh ${PROJECT_SOURCE_DIR}/README.md
          ${VIBREK_TEST_PREFIX} ${PROJECT_SOURCE_DIR}/examples/native_spectrum.c
          ${CMAKE_C_COMPILER} ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}/test-pkg-config
          ${VIBREK_CHECK_EXAMPLE}
)
set_tests_properties(package_pkg_config_readme PROPERTIES FIXTURES_REQUIRED vibrek_installed)
