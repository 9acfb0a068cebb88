# Code page 437 as Unicode, for the terminal and for anything that draws the
# screen elsewhere (screenshots).
add_library(uq_cp437 STATIC cp437.cc)
target_include_directories(uq_cp437 PUBLIC ${PROJECT_SOURCE_DIR}/src)

# The real terminal device: renderer, input decoder, session and signals.
add_library(uq_terminal STATIC
  focus_click_filter.cc
  input_decoder.cc
  terminal_look.cc
  terminal_renderer.cc
  terminal_session.cc
  terminal_signals.cc
  terminal_device.cc)
target_include_directories(uq_terminal PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(uq_terminal PUBLIC uq_device uq_cp437)
