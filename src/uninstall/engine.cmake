# The uninstall engine: undo patch files, the uninstall run and its lists.
add_library(uq_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/undo_patch.cc
  ${CMAKE_CURRENT_LIST_DIR}/uninstall_run.cc)
target_include_directories(uq_engine PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(uq_engine PUBLIC uq_files)
