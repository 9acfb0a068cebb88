# The real uninstqz.exe in a console of the tests' own, typed at with
# console input records and read back from the console's buffer.
add_library(uq_e2e_console STATIC console_window.cc console_session.cc)
target_link_libraries(uq_e2e_console PUBLIC uq_e2e_common)
# Found from the tests' own place, whatever the path looks like under wine.
file(RELATIVE_PATH UQ_PROGRAM_FROM_TESTS ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_BINARY_DIR}/uninstqz.exe)
target_compile_definitions(uq_e2e_console PRIVATE UQ_PROGRAM_FROM_TESTS="${UQ_PROGRAM_FROM_TESTS}")
add_dependencies(uq_e2e_console uninstqz)

foreach(name console_program console_mouse console_consent)
  add_executable(uq_e2e_${name}_test ${name}_test.cc)
  target_link_libraries(uq_e2e_${name}_test PRIVATE uq_e2e_console GTest::gtest_main)
  gtest_discover_tests(uq_e2e_${name}_test PROPERTIES TIMEOUT 300)
endforeach()
