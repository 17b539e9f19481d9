# varnholt_avx2_sources(FILE...): compiles the files of an AVX2 path with AVX2 and without fused
# multiply-add (every product rounded before its sum), on x86-64 only; their routines run only
# where the processor has AVX2, chosen at run time, and elsewhere the files compile without the
# flags to their portable fallback. The flags hold for this directory and the top level (the C++
# package recompiles the kernel sources there).
function(varnholt_avx2_sources)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    return()
  endif()
  if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(flags "/clang:-mavx2;/clang:-mno-fma;/clang:-ffp-contract=off")
  else()
    set(flags "-mavx2;-mno-fma;-ffp-contract=off")
  endif()
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}
                              PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()

# varnholt_avx512_sources(FILE...): the same for the files of an AVX-512 path (AVX-512
# Foundation, never fused multiply-add: -ffp-contract=off keeps every product rounded, since
# AVX-512 Foundation has fused instructions of its own).
function(varnholt_avx512_sources)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    return()
  endif()
  if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(flags "/clang:-mavx512f;/clang:-mno-fma;/clang:-ffp-contract=off")
  else()
    set(flags "-mavx512f;-mno-fma;-ffp-contract=off")
  endif()
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}
                              PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()
