# Checks that the kernel is a C library in fact: neither the static nor the shared library refers to
# the C++ runtime (no libstdc++ or C++ ABI symbols, no operator new or delete, no unwinder), the shared
# library needs libc and libm only and exports exactly the entry points declared in vibrek_kernel.h,
# and a plain C program (the C example) links the static library with the C compiler driver alone and
# prints the kernel's values.
#   cmake -DNM=nm -DOBJDUMP=objdump -DCC=cc -DSTATIC=libvibrek_kernel_static.a
#         -DSHARED=libvibrek_kernel.so -DHEADER=vibrek_kernel.h -DEXAMPLE_SOURCE=native_spectrum.c
#         -DWORK=folder -DCHECK_EXAMPLE=check_native_spectrum.cmake -P check_c_library.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Symbol names from nm lines "   U name" / "addr T name", without a version suffix.
function(symbols listing kinds result)
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]* *([${kinds}]) ([^ @]+)")
      list(APPEND names "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# What a library may not need: anything mangled that it does not define itself (the C++ standard
# library, operator new and delete), the C++ ABI, the exception personality, the unwinder.
function(check_runtime_free what undefined defined)
  foreach(name IN LISTS undefined)
    list(FIND defined "${name}" own)
    if(own GREATER -1)
      continue()
    endif()
    if(name MATCHES "^_Z|^__cxa_|^__gxx_|^_Unwind_|^__dynamic_cast")
      if(NOT name STREQUAL "__cxa_finalize")  # libc's, referred to by every shared object's start code
        message(FATAL_ERROR "${what} needs the C++ runtime's ${name}")
      endif()
    endif()
  endforeach()
endfunction()

# --- the static library ---------------------------------------------------------------------------
run(${NM} -u ${STATIC})
symbols("${out}" "Uw" undefined)
run(${NM} --defined-only ${STATIC})
symbols("${out}" "A-Za-z" defined)
check_runtime_free("the static library" "${undefined}" "${defined}")

# --- the shared library ---------------------------------------------------------------------------
run(${NM} -D -u ${SHARED})
set(listing "${out}")
symbols("${listing}" "Uw" undefined)
check_runtime_free("the shared library" "${undefined}" "")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
foreach(line IN LISTS lines)
  # Every symbol it needs comes versioned from the C library or the math library (weak ones are the
  # start code's optional hooks).
  if(line MATCHES "^ *U " AND NOT line MATCHES "@GLIBC_[0-9.]+$")
    message(FATAL_ERROR "the shared library needs a symbol from outside libc and libm: ${line}")
  endif()
endforeach()
run(${OBJDUMP} -p ${SHARED})
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${out}")
string(REGEX REPLACE "NEEDED +" "" needed "${needed}")
list(SORT needed)
if(NOT needed STREQUAL "libc.so.6;libm.so.6" AND NOT needed STREQUAL "libm.so.6")
  message(FATAL_ERROR "the shared library needs ${needed}, not libc.so.6 and libm.so.6 alone")
endif()

run(${NM} -D --defined-only ${SHARED})
symbols("${out}" "A-Za-z" exported)
list(SORT exported)
file(READ ${HEADER} header)
string(REGEX MATCHALL "VIBREK_EXPORT void ([a-z0-9_]+)\\(" declared "${header}")
string(REGEX REPLACE "VIBREK_EXPORT void ([a-z0-9_]+)\\(" "\\1" declared "${declared}")
list(SORT declared)
if(NOT exported STREQUAL declared OR declared STREQUAL "")
  message(FATAL_ERROR "the shared library exports '${exported}', its header declares '${declared}'")
endif()

# --- a C program linked by the C compiler driver --------------------------------------------------
get_filename_component(include_dir ${HEADER} DIRECTORY)
set(EXAMPLE ${WORK}/native_spectrum_static_c)
run(${CC} -std=c99 -o ${EXAMPLE} ${EXAMPLE_SOURCE} -I${include_dir} ${STATIC} -lm)
include(${CHECK_EXAMPLE})
message(STATUS "exports: ${exported}; needs: ${needed}")
