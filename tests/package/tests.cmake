# Included by tests/CMakeLists.txt: the package as users get it. The build installs the component
# "native" into test-prefix/ of the build folder and builds the consumer project of this folder
# against that prefix with find_package (test-consumer/); package_install checks the installed
# files, and the C example is compiled with the README's pkg-config commands. Every program's
# output goes through the example's check (check_native_spectrum.cmake), so C and Fortran print the
# same table.
include(GNUInstallDirs)
find_program(VIBREK_PKG_CONFIG pkg-config REQUIRED)

set(VIBREK_TEST_PREFIX ${CMAKE_BINARY_DIR}/test-prefix)
set(VIBREK_TEST_CONSUMER ${CMAKE_BINARY_DIR}/test-consumer)
set(VIBREK_CHECK_EXAMPLE ${PROJECT_SOURCE_DIR}/tests/kernel/check_native_spectrum.cmake)

# Part of the build, not of the tests: the component "native" installed into test-prefix/ (emptied
# first) and the consumer project configured and built against it, again whenever the libraries, the
# installed headers or the consumer's sources change.
file(GLOB VIBREK_PACKAGE_INPUTS ${PROJECT_SOURCE_DIR}/kernel/include/vibrek/*
     ${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt ${CMAKE_CURRENT_LIST_DIR}/*.cc
     ${PROJECT_SOURCE_DIR}/tests/kernel/*.h ${PROJECT_SOURCE_DIR}/examples/native_spectrum.*
     ${PROJECT_SOURCE_DIR}/examples/native_intensity.*)
add_custom_command(OUTPUT ${VIBREK_TEST_CONSUMER}.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VIBREK_TEST_PREFIX}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${VIBREK_TEST_PREFIX}
          --component native
  COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${CMAKE_CURRENT_LIST_DIR} ${VIBREK_TEST_CONSUMER}
          --build-generator ${CMAKE_GENERATOR} --build-makeprogram ${CMAKE_MAKE_PROGRAM}
          --build-options -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${VIBREK_TEST_PREFIX}
                          -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
                          -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                          -DVIBREK_EXAMPLES=${PROJECT_SOURCE_DIR}/examples
                          -DVIBREK_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data
                          -DVIBREK_TEST_HEADERS=${PROJECT_SOURCE_DIR}/tests/kernel
  COMMAND ${CMAKE_COMMAND} -E touch ${VIBREK_TEST_CONSUMER}.stamp
  DEPENDS vibrek_kernel vibrek_kernel_static ${VIBREK_PACKAGE_INPUTS}
          ${CMAKE_BINARY_DIR}/kernel/vibrekConfig.cmake ${CMAKE_BINARY_DIR}/kernel/vibrek.pc
  COMMENT "Installing the native package into test-prefix/ and building tests/package against it"
  VERBATIM
)
add_custom_target(vibrek_package_consumer ALL
  DEPENDS ${VIBREK_TEST_CONSUMER}.stamp
)

# What the installed package holds: exactly the files a native user needs.
add_test(NAME package_install
  COMMAND ${CMAKE_COMMAND} -DPREFIX=${VIBREK_TEST_PREFIX} -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
          -DINCLUDEDIR=${CMAKE_INSTALL_INCLUDEDIR} -DVERSION=${PROJECT_VERSION}
          -DREADELF=${CMAKE_READELF} -P ${CMAKE_CURRENT_LIST_DIR}/install_prefix.cmake
)

foreach(program IN ITEMS spectrum_shared spectrum_static spectrum_fortran spectrum_fortran_static)
  add_test(NAME package_${program}
    COMMAND ${CMAKE_COMMAND} -DEXAMPLE=${VIBREK_TEST_CONSUMER}/${program} -P ${VIBREK_CHECK_EXAMPLE}
  )
endforeach()
foreach(program IN ITEMS intensity_shared intensity_static intensity_fortran
                        intensity_fortran_static)
  add_test(NAME package_${program}
    COMMAND ${CMAKE_COMMAND} -DEXAMPLE=${VIBREK_TEST_CONSUMER}/${program}
            -P ${PROJECT_SOURCE_DIR}/tests/kernel/check_native_intensity.cmake
  )
endforeach()
add_test(NAME package_cxx_interface COMMAND ${VIBREK_TEST_CONSUMER}/vibrek_hpp_test)

# The README's pkg-config commands as written, on the C example (the shared and the static program)
# and the Fortran one; and its CMake lines as written, in a project around them.
find_program(VIBREK_GFORTRAN gfortran REQUIRED)
add_test(NAME package_pkg_config_readme
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/pkg_config_build.sh ${PROJECT_SOURCE_DIR}/README.md
          ${VIBREK_TEST_PREFIX} ${PROJECT_SOURCE_DIR}/examples/native_spectrum.c
          ${CMAKE_C_COMPILER} ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}/test-pkg-config
          ${VIBREK_CHECK_EXAMPLE} ${PROJECT_SOURCE_DIR}/examples/native_spectrum.f90
          ${VIBREK_GFORTRAN}
)
add_test(NAME package_cmake_readme
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/cmake_block_build.sh ${PROJECT_SOURCE_DIR}/README.md
          ${VIBREK_TEST_PREFIX} ${PROJECT_SOURCE_DIR}/examples/native_spectrum.c
          ${CMAKE_COMMAND} ${CMAKE_GENERATOR} ${CMAKE_C_COMPILER}
          ${CMAKE_BINARY_DIR}/test-cmake-readme ${VIBREK_CHECK_EXAMPLE}
)
