# Checks what the build installed of the component "native" into PREFIX: exactly the files a native
# user needs, the shared library under its version with the soname pointing at the ABI.
#   cmake -DPREFIX=... -DLIBDIR=lib -DINCLUDEDIR=include -DVERSION=0.1.0 -DREADELF=readelf
#         -P install_prefix.cmake
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(expected
  ${INCLUDEDIR}/vibrek.hpp
  ${INCLUDEDIR}/vibrek_kernel.f90
  ${INCLUDEDIR}/vibrek_kernel.h
  ${LIBDIR}/cmake/vibrek/vibrekConfig.cmake
  ${LIBDIR}/cmake/vibrek/vibrekConfigVersion.cmake
  ${LIBDIR}/cmake/vibrek/vibrekTargets-release.cmake
  ${LIBDIR}/cmake/vibrek/vibrekTargets.cmake
  ${LIBDIR}/libvibrek_kernel.a
  ${LIBDIR}/libvibrek_kernel.so
  ${LIBDIR}/libvibrek_kernel.so.${major}
  ${LIBDIR}/libvibrek_kernel.so.${VERSION}
  ${LIBDIR}/pkgconfig/vibrek.pc
)
list(SORT expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " installed "${installed}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "installed:\n  ${installed}\ninstead of:\n  ${expected}")
endif()

foreach(link IN ITEMS libvibrek_kernel.so:libvibrek_kernel.so.${major}
                      libvibrek_kernel.so.${major}:libvibrek_kernel.so.${VERSION})
  string(REPLACE ":" ";" link "${link}")
  list(GET link 0 name)
  list(GET link 1 target)
  if(NOT IS_SYMLINK ${PREFIX}/${LIBDIR}/${name})
    message(FATAL_ERROR "${LIBDIR}/${name} is not a symbolic link")
  endif()
  file(READ_SYMLINK ${PREFIX}/${LIBDIR}/${name} points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "${LIBDIR}/${name} points to ${points_to}, not ${target}")
  endif()
endforeach()

execute_process(COMMAND ${READELF} -d ${PREFIX}/${LIBDIR}/libvibrek_kernel.so.${VERSION}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
set(soname "libvibrek_kernel\\.so\\.${major}")
if(NOT status EQUAL 0 OR NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[${soname}\\]")
  message(FATAL_ERROR "libvibrek_kernel.so.${VERSION} has not the soname ${soname}:\n${dynamic}")
endif()
