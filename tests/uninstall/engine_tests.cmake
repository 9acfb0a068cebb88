# Tests of the uninstall engine on real files in scratch directories.
add_executable(engine_test
  ${CMAKE_CURRENT_LIST_DIR}/undo_patch_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/uninstall_run_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/durable_run_test.cc)
target_include_directories(engine_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(engine_test PRIVATE uq_engine uq_test_support GTest::gtest_main)
gtest_discover_tests(engine_test)
