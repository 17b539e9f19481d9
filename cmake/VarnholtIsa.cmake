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

# The instruction sets with a path, widest first, read from their one list
# (kernel_common/isa_paths.hpp, the lines "  X(set, a, b)").
set(isa_list ${CMAKE_CURRENT_LIST_DIR}/../kernel_common/isa_paths.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${isa_list})
file(READ ${isa_list} VARNHOLT_ISAS)
string(REGEX MATCHALL "\n  X\\([a-z0-9_]+, a, b\\)" VARNHOLT_ISAS "${VARNHOLT_ISAS}")
list(TRANSFORM VARNHOLT_ISAS REPLACE "^\n  X\\(([a-z0-9_]+), a, b\\)$" "\\1")

# The flags of each set's sources on x86-64; a set without flags (the portable path) needs none.
set(VARNHOLT_ISA_FLAGS_avx2 -mavx2)
# AVX-512 Foundation and its 256-bit forms, which give 256-bit code 32 vector registers.
set(VARNHOLT_ISA_FLAGS_avx512 -mavx512f -mavx512vl)

# varnholt_avx2_sources(FILE...), varnholt_avx512_sources(FILE...): files of an AVX2 or AVX-512
# path named otherwise.
function(varnholt_avx2_sources)
  varnholt_vector_sources("${VARNHOLT_ISA_FLAGS_avx2}" ${ARGN})
endfunction()
function(varnholt_avx512_sources)
  varnholt_vector_sources("${VARNHOLT_ISA_FLAGS_avx512}" ${ARGN})
endfunction()

# varnholt_isa_sources(FILE...): each file named by an instruction set (*_avx2.cpp, *_avx512.cpp)
# gets that set's flags, as the Octave package's pattern rules give them; other files none.
function(varnholt_isa_sources)
  foreach(file ${ARGN})
    foreach(isa ${VARNHOLT_ISAS})
      if(file MATCHES "_${isa}\\.cpp$" AND DEFINED VARNHOLT_ISA_FLAGS_${isa})
        varnholt_vector_sources("${VARNHOLT_ISA_FLAGS_${isa}}" ${file})
      endif()
    endforeach()
  endforeach()
endfunction()

# varnholt_isa_path_sources(TARGET STEM...): adds STEM_<set>.cpp of every set to TARGET, each
# with its set's flags.
function(varnholt_isa_path_sources target)
  set(files "")
  foreach(stem ${ARGN})
    foreach(isa ${VARNHOLT_ISAS})
      list(APPEND files ${stem}_${isa}.cpp)
    endforeach()
  endforeach()
  target_sources(${target} PRIVATE ${files})
  varnholt_isa_sources(${files})
endfunction()

# varnholt_target_isa_sources(TARGET): varnholt_isa_sources over the sources of TARGET.
function(varnholt_target_isa_sources target)
  get_target_property(sources ${target} SOURCES)
  varnholt_isa_sources(${sources})
endfunction()
