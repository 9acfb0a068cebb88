# The program's course on the scripted device.
add_executable(program_tests ${CMAKE_CURRENT_LIST_DIR}/program_test.cc)
target_link_libraries(program_tests PRIVATE uq_program uq_scripted_device uq_test_support GTest::gmock GTest::gtest_main)
target_include_directories(program_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
gtest_discover_tests(program_tests)

# Every file operation of a Yes run failing in turn, and a real full disk
# on a tmpfs of its own. The first runs a child for each operation, which
# Windows, without fork, makes by running the test again up to it: too
# slow there for hundreds of them.
if(NOT WIN32)
  add_executable(fault_injection_tests ${CMAKE_CURRENT_LIST_DIR}/fault_injection_test.cc)
  target_link_libraries(fault_injection_tests PRIVATE uq_program uq_scripted_device uq_test_support GTest::gtest_main)
  target_include_directories(fault_injection_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(fault_injection_tests)

  add_executable(disk_full_tests ${CMAKE_CURRENT_LIST_DIR}/disk_full_test.cc)
  target_link_libraries(disk_full_tests PRIVATE uq_engine uq_test_support GTest::gtest_main)
  target_include_directories(disk_full_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(disk_full_tests)
endif()
