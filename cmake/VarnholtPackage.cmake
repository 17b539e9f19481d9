# The C++ library of the three kernels (Varnholt::kernels after find_package(Varnholt)): the kernel
# sources, the call by name and the interrupt hook compiled once more with
# VARNHOLT_EXPORT_KERNELS, so that the three MOMENTKERNEL routines, default_threads, propagate and
# the layout routines, the answers, the hook and the C interface are exported, plus install rules
# for every public header and the package files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
find_package(Threads REQUIRED)

set(varnholt_kernel_sources "")
foreach(room kernel_common system compute kernel_current kernel_legacy kernel_fast kernel_series)
  get_target_property(sources varnholt_${room} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${PROJECT_SOURCE_DIR}/${room}/${source})
    endif()
    list(APPEND varnholt_kernel_sources ${source})
  endforeach()
endforeach()

# The engine: the call by name over the three kernels and the symmetric layouts
# (include/varnholt/propagate.hpp), the answers from the arrays (include/varnholt/answers.hpp),
# the jets (include/varnholt/jets.hpp), the plain C interface over the calls by name
# (include/varnholt/varnholt.h), and what the first two read: the description of every function
# called by name.
foreach(engine propagate_engine answers_engine jet_engine c_interface call_description)
  get_target_property(sources varnholt_${engine} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${PROJECT_SOURCE_DIR}/engine/${source})
    endif()
    list(APPEND varnholt_kernel_sources ${source})
  endforeach()
endforeach()

add_library(varnholt_kernels SHARED ${varnholt_kernel_sources})
target_compile_definitions(varnholt_kernels PRIVATE VARNHOLT_EXPORT_KERNELS)
target_include_directories(varnholt_kernels PRIVATE ${PROJECT_SOURCE_DIR}
                           PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(varnholt_kernels PUBLIC cxx_std_17)
target_link_libraries(varnholt_kernels PRIVATE Threads::Threads)
set_target_properties(varnholt_kernels PROPERTIES EXPORT_NAME kernels OUTPUT_NAME varnholt_kernels
                                                  VERSION ${PROJECT_VERSION}
                                                  SOVERSION ${PROJECT_VERSION_MAJOR}
                                                  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
add_library(Varnholt::kernels ALIAS varnholt_kernels)

install(TARGETS varnholt_kernels EXPORT VarnholtTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/varnholt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.hpp" PATTERN "*.h")
set(varnholt_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Varnholt)
install(EXPORT VarnholtTargets NAMESPACE Varnholt:: DESTINATION ${varnholt_package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VarnholtConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/VarnholtConfig.cmake
                              INSTALL_DESTINATION ${varnholt_package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VarnholtConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VarnholtConfig.cmake ${CMAKE_BINARY_DIR}/VarnholtConfigVersion.cmake
        DESTINATION ${varnholt_package_dir})

# Installs into build/stage, then configures, builds and runs the consumer project against it.
# A consumer built without sanitizers cannot load a sanitized library; that build skips it.
if(VARNHOLT_TESTS AND NOT VARNHOLT_SANITIZE)
  add_test(NAME cpp_package_consumer
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/tests/consumer
                   -DGENERATOR=${CMAKE_GENERATOR} -DCXX=${CMAKE_CXX_COMPILER}
                   -P ${PROJECT_SOURCE_DIR}/cmake/RunConsumer.cmake)
endif()
