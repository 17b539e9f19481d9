# The answer functions computed from propagated arrays, read from their list
# (engine/answer_list.hpp): VARNHOLT_ANSWERS, their names (taylor moments ...), each computed in
# engine/NAME.cpp and shipped as the library varnholt_NAME, whose binding is the one file
# gateway/answer_library.cpp, compiled with VARNHOLT_ANSWER_NAME=NAME.
set(VARNHOLT_ROOT_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
set(VARNHOLT_ANSWER_LIST ${VARNHOLT_ROOT_DIR}/engine/answer_list.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VARNHOLT_ANSWER_LIST})
file(STRINGS ${VARNHOLT_ANSWER_LIST} lines REGEX "^VARNHOLT_ANSWER\\([a-z_0-9]+\\)")
set(VARNHOLT_ANSWERS "")
foreach(line ${lines})
  string(REGEX REPLACE "^VARNHOLT_ANSWER\\(([a-z_0-9]+)\\).*" "\\1" name "${line}")
  list(APPEND VARNHOLT_ANSWERS ${name})
endforeach()

# varnholt_binding(NAME TARGET): adds to TARGET the file that binds library NAME to its kernel or
# entry: gateway/NAME.cpp, or for an answer function's library the binding of every answer.
function(varnholt_binding name target)
  string(REGEX REPLACE "^varnholt_" "" answer ${name})
  if(answer IN_LIST VARNHOLT_ANSWERS)
    target_sources(${target} PRIVATE ${VARNHOLT_ROOT_DIR}/gateway/answer_library.cpp)
    target_compile_definitions(${target} PRIVATE VARNHOLT_ANSWER_NAME=${answer})
  else()
    target_sources(${target} PRIVATE ${VARNHOLT_ROOT_DIR}/gateway/${name}.cpp)
  endif()
endfunction()

# The first help line of a help file, without the name before it.
function(varnholt_first_help_line file out)
  file(STRINGS ${file} line LIMIT_COUNT 1 REGEX "^%[A-Z_0-9]+  ")
  string(REGEX REPLACE "^%[A-Z_0-9]+  +" "" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# VARNHOLT_ANSWER_CONTENTS: the lines of matlab/Contents.m.in that list the answer functions, each
# with the first line of its help text (matlab/varnholt_NAME.m).
set(VARNHOLT_ANSWER_CONTENTS "")
foreach(answer ${VARNHOLT_ANSWERS})
  set(help ${VARNHOLT_ROOT_DIR}/matlab/varnholt_${answer}.m)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${help})
  varnholt_first_help_line(${help} line)
  string(SUBSTRING "varnholt_${answer}                      " 0 22 name)
  if(VARNHOLT_ANSWER_CONTENTS)
    string(APPEND VARNHOLT_ANSWER_CONTENTS "\n")
  endif()
  string(APPEND VARNHOLT_ANSWER_CONTENTS "%   ${name} - ${line}")
endforeach()
