# Disassembles the kernel's objects and fails on any fused multiply-add or multiply-subtract
# instruction (FMA3 and FMA4, scalar or packed, any width: vfmadd, vfmsub, vfnmadd, vfnmsub, vfmaddsub,
# vfmsubadd), which would round once where the kernel's arithmetic rounds twice.
#   cmake -DOBJDUMP=objdump -DLIBRARIES="libvibrek_kernel_static.a;..." -P check_no_fma.cmake
set(instructions 0)
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${library}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${library} failed (${status}):\n${err}")
  endif()
  string(REGEX MATCHALL "\n +[0-9a-f]+:\t[^\n]*" lines "${out}")
  list(LENGTH lines count)
  math(EXPR instructions "${instructions} + ${count}")
  string(REGEX MATCHALL "\n +[0-9a-f]+:\tvfn?m(add|sub)[^\n]*" fused "${out}")
  if(fused)
    string(REPLACE ";" "" fused "${fused}")
    message(FATAL_ERROR "fused multiply-add in ${library}:${fused}")
  endif()
endforeach()
if(instructions EQUAL 0)
  message(FATAL_ERROR "no instructions found in ${LIBRARIES}")
endif()
message(STATUS "${instructions} instructions, none fused")
