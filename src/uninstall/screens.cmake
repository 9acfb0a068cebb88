# The program's screens: Mov, the slot copy.
add_library(uq_screens STATIC mov.cc)
target_include_directories(uq_screens PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(uq_screens PUBLIC uq_console)
