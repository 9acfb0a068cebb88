# Benchmark of the restore as a run does it: the patch phase over the seven
# undo patch files, warm and cold, beside the I/O limit, with the flush and
# the erase phase, at 70 to 10^5 records. Run by hand, never by ctest.
# It times POSIX file calls.
if(NOT WIN32)
  add_executable(restore_bench ${CMAKE_CURRENT_LIST_DIR}/restore_bench.cc)
  target_link_libraries(restore_bench PRIVATE uq_engine)
endif()
