# Disassembles the kernel's objects and fails on any fused multiply-add instruction, which would
# round once where the kernel's arithmetic rounds twice: FMA3 and FMA4, VEX and EVEX (AVX-512, with
# masks, broadcasts and embedded rounding), scalar or packed, any width and element type (vfmadd,
# vfmsub, vfnmadd, vfnmsub, vfmaddsub, vfmsubadd), and the other fused forms of AVX-512 and AMX: the
# complex multiply(-add)s vfmulc/vfmaddc/vfcmulc/vfcmaddc, v4fmadd/v4fnmadd, the dot products
# vdpbf16ps/vdpphps and the tile products tdpbf16ps/tdpfp16ps. AVX-512F has fused multiply-add in
# the set itself, so for the AVX-512 kernels this test (and -ffp-contract=off) is the guarantee.
# The test kernel_fma_check_sees_every_form runs it on tests/kernel/fma_canary.c, which holds one
# of each.
#   cmake -DOBJDUMP=objdump -DLIBRARIES="libvibrek_kernel_static.a;..." -P check_no_fma.cmake
set(fused_mnemonic "vfn?m(add|sub)|vfc?(mul|madd)c|v4fn?madd|vdp(bf16|ph)ps|tdp(bf16|fp16)ps")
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
  string(REGEX MATCHALL "\n +[0-9a-f]+:\t(${fused_mnemonic})[^\n]*" fused "${out}")
  if(fused)
    list(LENGTH fused fused_count)
    string(REPLACE ";" "" fused "${fused}")
    message(FATAL_ERROR "${fused_count} fused multiply-add instructions in ${library}:${fused}")
  endif()
endforeach()
if(instructions EQUAL 0)
  message(FATAL_ERROR "no instructions found in ${LIBRARIES}")
endif()
message(STATUS "${instructions} instructions, none fused")
