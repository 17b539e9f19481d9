# varnholt_vector_sources(ISA_FLAGS FILE...): compiles the files of a vector path with the
# instruction-set flags ISA_FLAGS (a list) and without fused multiply-add (every product rounded
# before its sum: -mno-fma, and -ffp-contract=off, since AVX-512 Foundation has fused
# instructions of its own), on x86-64 only; their routines run only where the processor has the
# instruction set, chosen at run time, and elsewhere the files compile without the flags to their
# portable fallback. The flags hold for this directory and the top level (the C++ package
# recompiles the kernel sources there).
function(varnholt_vector_sources isa_flags)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    return()
  endif()
  set(flags ${isa_flags} -mno-fma -ffp-contract=off)
  if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    list(TRANSFORM flags PREPEND "/clang:")
  endif()
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}
                              PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()

# The instruction sets with a path, widest first, and the flags of each, read from their one list
# (kernel_common/isa_paths.hpp, the lines '  X(set, "flags", a, b)'): VARNHOLT_ISAS and
# VARNHOLT_ISA_FLAGS_<set> (empty for a set without flags, such as the portable path).
get_filename_component(VARNHOLT_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(isa_list ${VARNHOLT_SOURCE_ROOT}/kernel_common/isa_paths.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${isa_list})
file(READ ${isa_list} isa_text)
string(REGEX MATCHALL "\n  X\\([a-z0-9_]+, \"[^\"]*\", a, b\\)" isa_lines "${isa_text}")
set(VARNHOLT_ISAS "")
foreach(line IN LISTS isa_lines)
  string(REGEX REPLACE "^\n  X\\(([a-z0-9_]+), \"([^\"]*)\".*$" "\\1" isa "${line}")
  string(REGEX REPLACE "^\n  X\\(([a-z0-9_]+), \"([^\"]*)\".*$" "\\2" flags "${line}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(APPEND VARNHOLT_ISAS ${isa})
  set(VARNHOLT_ISA_FLAGS_${isa} ${flags})
endforeach()

# varnholt_avx2_sources(FILE...), varnholt_avx512_sources(FILE...): files of an AVX2 or AVX-512
# routine outside the paths (the benchmarks' probes of the peak rate).
function(varnholt_avx2_sources)
  varnholt_vector_sources("${VARNHOLT_ISA_FLAGS_avx2}" ${ARGN})
endfunction()
function(varnholt_avx512_sources)
  varnholt_vector_sources("${VARNHOLT_ISA_FLAGS_avx512}" ${ARGN})
endfunction()

# varnholt_expand_isa_sources(VAR): replaces in the list VAR every source NAME_isa.cpp (absolute,
# or relative to the current source directory) by one source per set, NAME_<set>.cpp in the
# build tree, which defines VARNHOLT_ISA_NAMESPACE as the set and includes NAME_isa.cpp: compiled
# with the set's flags, but for those of kernel_common/ (the feature tests, which run on every
# processor), as the Octave package's pattern rules compile them.
function(varnholt_expand_isa_sources var)
  set(expanded "")
  foreach(source IN LISTS ${var})
    if(NOT source MATCHES "_isa\\.cpp$")
      list(APPEND expanded ${source})
      continue()
    endif()
    get_filename_component(source ${source} ABSOLUTE)
    file(RELATIVE_PATH name ${VARNHOLT_SOURCE_ROOT} ${source})
    string(REGEX REPLACE "_isa\\.cpp$" "" stem ${name})
    foreach(isa IN LISTS VARNHOLT_ISAS)
      set(file ${CMAKE_BINARY_DIR}/isa_sources/${stem}_${isa}.cpp)
      file(CONFIGURE OUTPUT ${file}
           CONTENT "#define VARNHOLT_ISA_NAMESPACE ${isa}\n#include \"${name}\"\n")
      if(NOT name MATCHES "^kernel_common/" AND VARNHOLT_ISA_FLAGS_${isa})
        varnholt_vector_sources("${VARNHOLT_ISA_FLAGS_${isa}}" ${file})
      endif()
      list(APPEND expanded ${file})
    endforeach()
  endforeach()
  set(${var} ${expanded} PARENT_SCOPE)
endfunction()

# varnholt_isa_path_sources(TARGET FILE...): adds the sources of every set of each FILE
# NAME_isa.cpp to TARGET (varnholt_expand_isa_sources).
function(varnholt_isa_path_sources target)
  set(files ${ARGN})
  varnholt_expand_isa_sources(files)
  target_sources(${target} PRIVATE ${files})
endfunction()
