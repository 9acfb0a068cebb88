#pragma once
// What the terminal the program runs in asks of its input, told once at
// start-up from the environment it gives its programs:
//
// - GNU screen (STY set, and not inside tmux, which sets TMUX) holds back a
//   lone Esc while any mouse reporting is on, until the next key, and then
//   sends the two glued together. Under screen the program asks for no mouse
//   reports: it runs as the PC did without a mouse driver, and one Esc
//   cancels at once.
// - Alacritty sends byte 10 for the keypad's Enter, even in application
//   keypad mode. Where the environment names Alacritty (TERM alacritty*, or
//   ALACRITTY_WINDOW_ID, ALACRITTY_SOCKET or ALACRITTY_LOG, which it sets for
//   its shell and which tmux and screen inside it pass on), byte 10 is Enter;
//   Ctrl-J is the lesser loss. Everywhere else the keypad's Enter comes as
//   CR or ESC O M, and byte 10 stays Ctrl-J, as on the PC.

struct TerminalInput {
  bool mouse = true;
  bool lineFeedIsEnter = false;
};

// The variables as the environment has them; null for unset.
struct TerminalEnvironment {
  const char* term;
  const char* sty;
  const char* tmux;
  const char* alacrittyWindowId;
  const char* alacrittySocket;
  const char* alacrittyLog;
};

TerminalInput ChooseTerminalInput(const TerminalEnvironment& environment);

// For this process's environment.
TerminalInput InputOfThisProcess();
