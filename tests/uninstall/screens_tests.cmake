# The program's screens: Mov, driven through the scripted device.
add_executable(screens_tests mov_test.cc)
target_link_libraries(screens_tests PRIVATE uq_screens uq_scripted_device GTest::gmock GTest::gtest_main)
target_include_directories(screens_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
gtest_discover_tests(screens_tests)
