# Benchmarks of the legacy kernel: the fast kernel against its plain form at order four.
find_package(benchmark REQUIRED)
add_executable(legacy_order4_bench ${CMAKE_CURRENT_LIST_DIR}/legacy_order4_bench.cpp)
target_link_libraries(legacy_order4_bench PRIVATE varnholt_kernel_legacy varnholt_reference_legacy
                                                  benchmark::benchmark)
target_include_directories(legacy_order4_bench PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
