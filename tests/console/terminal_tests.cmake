# The terminal device: its code page and input decoder on their own (on
# every platform), its look and renderer on their own, and the device itself
# in pseudo-terminals.
add_executable(terminal_input_tests
  cp437_test.cc
  focus_click_filter_test.cc
  input_decoder_test.cc)
target_link_libraries(terminal_input_tests PRIVATE uq_terminal_input GTest::gtest_main)
gtest_discover_tests(terminal_input_tests)

if(NOT WIN32)
  add_executable(terminal_unit_tests
    terminal_look_test.cc
    terminal_renderer_test.cc)
  target_link_libraries(terminal_unit_tests PRIVATE uq_terminal GTest::gtest_main)
  gtest_discover_tests(terminal_unit_tests)

  # Each test forks children onto pseudo-terminals of their own.
  add_executable(terminal_device_tests terminal_device_test.cc)
  target_link_libraries(terminal_device_tests PRIVATE uq_terminal util GTest::gtest_main)
  gtest_discover_tests(terminal_device_tests)
endif()
