# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DGENERATOR=... -DCXX=... -P RunConsumer.cmake
# Stages an install of the project in BUILD_DIR/stage and builds and runs the consumers (C++ and
# C) against it.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

set(stage ${BUILD_DIR}/stage)
set(consumer ${BUILD_DIR}/consumer)
file(REMOVE_RECURSE ${stage} ${consumer})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${consumer} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${stage} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${consumer})
# In its own folder: the current kernel creates "tmp.txt" in the working folder.
run(${CMAKE_COMMAND} -E chdir ${consumer} ${consumer}/varnholt_consumer)
run(${CMAKE_COMMAND} -E chdir ${consumer} ${consumer}/varnholt_c_consumer)
