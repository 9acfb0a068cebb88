# Benchmark of the restore from an undo patch file: records per second and
# peak memory at 10^3, 10^5 and 10^6 records. Run by hand, never by ctest.
add_executable(restore_bench ${CMAKE_CURRENT_LIST_DIR}/restore_bench.cc)
target_link_libraries(restore_bench PRIVATE uq_engine)
