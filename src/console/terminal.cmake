# Code page 437 as Unicode, for the terminal and for anything that draws the
# screen elsewhere (screenshots).
add_library(uq_cp437 STATIC cp437.cc)
target_include_directories(uq_cp437 PUBLIC ${PROJECT_SOURCE_DIR}/src)

# What a terminal sends and is sent, as bytes (the input decoder and the
# renderer), and the rule for a click that focused the window. Plain code,
# so built for Windows too.
add_library(uq_terminal_codec STATIC
  focus_click_filter.cc
  input_decoder.cc
  terminal_renderer.cc)
target_include_directories(uq_terminal_codec PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(uq_terminal_codec PUBLIC uq_device uq_cp437)

# The real terminal device: session and signals, on POSIX.
if(NOT WIN32)
  add_library(uq_terminal STATIC
    terminal_session.cc
    terminal_signals.cc
    terminal_device.cc)
  target_include_directories(uq_terminal PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(uq_terminal PUBLIC uq_terminal_codec)
endif()
