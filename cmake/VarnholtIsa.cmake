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

# varnholt_avx2_sources(FILE...): the files of an AVX2 path.
function(varnholt_avx2_sources)
  varnholt_vector_sources(-mavx2 ${ARGN})
endfunction()

# varnholt_avx512_sources(FILE...): the files of an AVX-512 path (AVX-512 Foundation and its
# 256-bit forms, which give 256-bit code 32 vector registers).
function(varnholt_avx512_sources)
  varnholt_vector_sources("-mavx512f;-mavx512vl" ${ARGN})
endfunction()

# varnholt_isa_sources(FILE...): each file named by an instruction set (*_avx2.cpp, *_avx512.cpp)
# gets that set's flags, as the Octave package's pattern rules give them; other files none.
function(varnholt_isa_sources)
  foreach(file ${ARGN})
    if(file MATCHES "_avx2\\.cpp$")
      varnholt_avx2_sources(${file})
    elseif(file MATCHES "_avx512\\.cpp$")
      varnholt_avx512_sources(${file})
    endif()
  endforeach()
endfunction()

# varnholt_target_isa_sources(TARGET): varnholt_isa_sources over the sources of TARGET.
function(varnholt_target_isa_sources target)
  get_target_property(sources ${target} SOURCES)
  varnholt_isa_sources(${sources})
endfunction()
