# The plain form of the legacy kernel, the reference model of the fast one.
add_library(varnholt_reference_legacy STATIC
  ${CMAKE_CURRENT_LIST_DIR}/legacy_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_row_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_order12.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_order3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_order4.cpp
)
target_include_directories(varnholt_reference_legacy PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
