# The 64-bit Windows build, cross-built with MinGW-w64 (cmake/MingwW64.cmake; "make windows"):
#   build/win64/NAME.mexw64 with NAME.m   the MEX files for MATLAB, beside their help files and
#                                         Contents.m, varnholt_version.m, varnholt_shard.m,
#                                         varnholt_predator_prey.m
#   build/win64/host/                     the stand-in host: libmx.dll, libmex.dll (and their
#                                         array store standin.dll), mexhost.exe
#   build/varnholt-VERSION-win64.zip      what a MATLAB user puts on the path, with README.txt
# A MEX file imports the array interface from libmx.dll and libmex.dll by the upper-case names
# of the by-reference interface, through import libraries made here from the list below (no file
# of MATLAB's is needed), and otherwise only Windows' own DLLs.

# The C++ runtime, libgcc and winpthreads go into every file: none is on a MATLAB user's path.
# A DLL exports its own routines only (the stand-in's every routine, a MEX file its .def), none of
# the static libraries'.
add_link_options(-static -Wl,--exclude-libs,libgcc_eh.a:libgcc.a:libstdc++.a:libpthread.a:libwinpthread.a)
# Windows DLLs have no symbol visibility: what a DLL exports is set above.
add_compile_options(-Wno-attributes)
# Windows keeps the stack aligned to 16 bytes, and GCC does not realign it for the 32- and 64-byte
# vectors it spills there: every aligned vector move is assembled as an unaligned one.
add_compile_options(-Wa,-muse-unaligned-vector-move)
# Only routines MATLAB's libmx and libmex have: arrays created zero-filled, no session query.
add_compile_definitions(VARNHOLT_ZEROED_CREATION_ONLY VARNHOLT_MATLAB_ROUTINES_ONLY)

# Programs and DLLs of the stand-in host in one folder, where Windows finds a program's DLLs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${VARNHOLT_HOST_DIR})
set(VARNHOLT_WIN64_ZIP_DIR ${CMAKE_BINARY_DIR}/.. CACHE PATH "Where the zip file goes")

# The routines of MATLAB's Fortran interface the entry layer calls, by library, read from their
# table (gateway/mex_routines.hpp): the import libraries of the MEX files, and the export lists
# of the stand-in's libmx.dll and libmex.dll (standin/CMakeLists.txt), which export those and
# nothing else, so that a MEX file importing any other name fails to load in our tests too.
set(table ${PROJECT_SOURCE_DIR}/gateway/mex_routines.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
file(READ ${table} text)
string(REGEX MATCHALL "\nVARNHOLT_MEX_ROUTINE\\((mx|mex), [A-Z0-9]+," entries "${text}")
set(VARNHOLT_MATLAB_IMPORTS "")
foreach(lib mx mex)
  set(names "")
  foreach(entry ${entries})
    if(entry MATCHES "\\(${lib}, ([A-Z0-9]+),")
      string(APPEND names "  ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  set(def ${CMAKE_BINARY_DIR}/imports/lib${lib}.def)
  set(implib ${CMAKE_BINARY_DIR}/imports/lib${lib}_matlab.a)
  file(WRITE ${def} "LIBRARY lib${lib}.dll\nEXPORTS\n${names}")
  set(VARNHOLT_LIB${lib}_DEF ${def})
  add_custom_command(OUTPUT ${implib} COMMAND ${CMAKE_DLLTOOL} -d ${def} -l ${implib} DEPENDS ${def}
                     COMMENT "import library of lib${lib}.dll")
  list(APPEND VARNHOLT_MATLAB_IMPORTS ${implib})
endforeach()
add_custom_target(varnholt_matlab_imports DEPENDS ${VARNHOLT_MATLAB_IMPORTS})
set(VARNHOLT_MEXW64_FILES "")

# varnholt_add_mexw64(NAME KERNEL_TARGET): build/win64/NAME.mexw64, exporting the two entry points
# only, and its help file NAME.m beside it.
function(varnholt_add_mexw64 name kernel_target)
  set(def ${CMAKE_BINARY_DIR}/imports/${name}.def)
  file(WRITE ${def} "EXPORTS\n  MEXFUNCTION\n  MEXFILEREQUIREDAPIVERSION\n")
  add_library(${name} SHARED ${PROJECT_SOURCE_DIR}/gateway/entry_points.cpp ${def})
  varnholt_binding(${name} ${name})
  target_link_libraries(${name} PRIVATE varnholt_gateway ${kernel_target} ${VARNHOLT_MATLAB_IMPORTS})
  add_dependencies(${name} varnholt_matlab_imports)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mexw64"
                                           RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/matlab/${name}.m ${CMAKE_BINARY_DIR}/${name}.m COPYONLY)
  set_property(GLOBAL APPEND PROPERTY VARNHOLT_MEXW64_TARGETS ${name})
endfunction()

# The folder a MATLAB user takes: the MEX files, every .m file their help texts and README.txt
# call (the examples' model varnholt_predator_prey.m too), Contents.m, and README.txt, which
# lists every file with its first help line; and the zip of it.
function(varnholt_win64_bundle)
  set(matlab ${PROJECT_SOURCE_DIR}/matlab)
  set(scripts ${matlab}/varnholt_shard.m ${matlab}/varnholt_version.m ${matlab}/varnholt_jet.m
              ${matlab}/varnholt_arrays.m ${PROJECT_SOURCE_DIR}/examples/varnholt_predator_prey.m)
  set(files ${CMAKE_BINARY_DIR}/Contents.m)
  set(VARNHOLT_ZIP_FILES "")
  get_property(targets GLOBAL PROPERTY VARNHOLT_MEXW64_TARGETS)
  foreach(target ${targets})
    list(APPEND files $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${target}.m)
    varnholt_first_help_line(${PROJECT_SOURCE_DIR}/matlab/${target}.m line)
    string(APPEND VARNHOLT_ZIP_FILES "  ${target}.mexw64 and ${target}.m: ${line}\n")
  endforeach()
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME)
    configure_file(${script} ${CMAKE_BINARY_DIR}/${name} COPYONLY)
    list(APPEND files ${CMAKE_BINARY_DIR}/${name})
    varnholt_first_help_line(${script} line)
    string(APPEND VARNHOLT_ZIP_FILES "  ${name}: ${line}\n")
  endforeach()
  string(APPEND VARNHOLT_ZIP_FILES "  Contents.m: the table of contents (doc Contents)\n")
  string(APPEND VARNHOLT_ZIP_FILES "  README.txt: this file")
  string(TIMESTAMP VARNHOLT_DATE "%d-%b-%Y" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/matlab/Contents.m.in ${CMAKE_BINARY_DIR}/Contents.m @ONLY)
  set(folder varnholt-${PROJECT_VERSION}-win64)
  set(stage ${CMAKE_BINARY_DIR}/zip/${folder})
  configure_file(${PROJECT_SOURCE_DIR}/matlab/README-win64.txt.in ${stage}/README.txt @ONLY)
  set(zip ${VARNHOLT_WIN64_ZIP_DIR}/${folder}.zip)
  add_custom_command(OUTPUT ${zip}
                     COMMAND ${CMAKE_COMMAND} -E copy ${files} ${stage}
                     COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${folder}
                     WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
                     DEPENDS ${targets} ${files} ${stage}/README.txt
                     COMMENT "${folder}.zip")
  add_custom_target(varnholt_win64_zip ALL DEPENDS ${zip})
endfunction()
