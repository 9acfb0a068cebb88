# The program's course, and the executable built at the top of the build
# tree.
add_library(uq_program STATIC ${CMAKE_CURRENT_LIST_DIR}/program.cc)
target_include_directories(uq_program PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(uq_program PUBLIC uq_screens uq_dialogs uq_engine uq_console)

# The executable, on the terminal device on POSIX and on the console device
# on Windows.
if(WIN32)
  set(UQ_PLATFORM_DEVICE uq_windows_console)
else()
  set(UQ_PLATFORM_DEVICE uq_terminal)
endif()
add_executable(uninstqz ${CMAKE_CURRENT_LIST_DIR}/main.cc)
target_link_libraries(uninstqz PRIVATE uq_program ${UQ_PLATFORM_DEVICE})
set_target_properties(uninstqz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The shared C++ runtime alone would take over a third of the program's
# memory; linked in, only what the program uses is loaded.
if(NOT UQ_SANITIZE)
  target_link_options(uninstqz PRIVATE -static-libstdc++ -static-libgcc)
endif()
# A Windows program is unpacked into a folder of its own, beside its
# documents.
if(WIN32)
  install(TARGETS uninstqz RUNTIME DESTINATION .)
else()
  install(TARGETS uninstqz RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
