# The console services, driven through the scripted device.
add_executable(console_tests
  console_screen_test.cc
  console_keyboard_test.cc
  console_mouse_test.cc
  console_text_test.cc
  scripted_device_test.cc)
target_link_libraries(console_tests PRIVATE uq_console uq_scripted_device GTest::gmock GTest::gtest_main)
target_include_directories(console_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
gtest_discover_tests(console_tests)
