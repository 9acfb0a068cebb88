# Benchmark of the program in a Windows console, under wine: start-up to
# first frame, idle CPU at the question and the cells written per highlight
# move. Run by scripts/bench, never by ctest.
if(WIN32 AND TARGET uq_e2e_console)
  add_executable(windows_console_bench ${CMAKE_CURRENT_LIST_DIR}/windows_console_bench.cc)
  target_link_libraries(windows_console_bench PRIVATE uq_e2e_console uq_program uq_windows_console)
  file(RELATIVE_PATH UQ_PROGRAM_FROM_BENCH ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_BINARY_DIR}/uninstqz.exe)
  target_compile_definitions(windows_console_bench PRIVATE UQ_PROGRAM_FROM_BENCH="${UQ_PROGRAM_FROM_BENCH}")
  add_dependencies(windows_console_bench uninstqz)
endif()
