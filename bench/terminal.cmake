# Benchmark of the program in a pseudo-terminal: idle CPU, key-to-screen
# latency, bytes written, start-up and peak memory, each beside a reference.
# Run by scripts/bench, never by ctest.
if(TARGET uq_e2e_harness AND TARGET uninstqz)
  add_executable(terminal_bench ${CMAKE_CURRENT_LIST_DIR}/terminal_bench.cc)
  target_link_libraries(terminal_bench PRIVATE uq_e2e_harness uq_gamedir)
  target_compile_definitions(terminal_bench PRIVATE UQ_PROGRAM_PATH="$<TARGET_FILE:uninstqz>")
  add_dependencies(terminal_bench uninstqz)
endif()
