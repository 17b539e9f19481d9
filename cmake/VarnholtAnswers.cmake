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
