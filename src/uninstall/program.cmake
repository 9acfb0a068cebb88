# The program's course, and the executable built at the top of the build
# tree.
add_library(uq_program STATIC ${CMAKE_CURRENT_LIST_DIR}/program.cc)
target_include_directories(uq_program PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(uq_program PUBLIC uq_screens uq_dialogs uq_engine uq_console)

# Windows has no console device yet: the program logic is built and tested
# there, the executable only on POSIX.
if(NOT WIN32 AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/main.cc AND TARGET uq_terminal)
  add_executable(uninstqz ${CMAKE_CURRENT_LIST_DIR}/main.cc)
  target_link_libraries(uninstqz PRIVATE uq_program uq_terminal)
  set_target_properties(uninstqz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # The shared C++ runtime alone would take over a third of the program's
  # memory; linked in, only what the program uses is loaded.
  if(NOT UQ_SANITIZE)
    target_link_options(uninstqz PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS uninstqz RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
