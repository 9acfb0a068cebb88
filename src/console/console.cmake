# The console services, on whatever device is installed beneath them.
add_library(uq_console STATIC console.cc mouse_driver.cc)
target_include_directories(uq_console PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(uq_console PUBLIC uq_device)

