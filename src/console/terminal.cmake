# Code page 437 as Unicode, for the terminal and for anything that draws the
# screen elsewhere (screenshots).
add_library(uq_cp437 STATIC cp437.cc)
target_include_directories(uq_cp437 PUBLIC ${PROJECT_SOURCE_DIR}/src)

# What a terminal sends, as bytes, made into keys and mouse events, and the
# rule for a click that focused the window. Plain code, so built for
# Windows too.
add_library(uq_terminal_input STATIC
  focus_click_filter.cc
  input_decoder.cc)
target_include_directories(uq_terminal_input PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(uq_terminal_input PUBLIC uq_device uq_cp437)

# The real terminal device on POSIX: its look, renderer, session and signals.
if(NOT WIN32)
  add_library(uq_terminal STATIC
    terminal_look.cc
    terminal_renderer.cc
    terminal_session.cc
    terminal_signals.cc
    terminal_device.cc)
  target_include_directories(uq_terminal PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(uq_terminal PUBLIC uq_terminal_input)
endif()
