#pragma once
// Pseudo-terminals for the tests that run code on one, as a terminal
// emulator runs its shell: the one launcher of the end-to-end harness
// (tests/e2e) and of the terminal device's tests. Where openpty and
// login_tty are declared differs between systems; only pty.cc knows.

#include <sys/types.h>
#include <termios.h>

struct PtyPair {
  int master = -1;  // the emulator's side
  int slave = -1;   // the program's side
};

// Opens a pseudo-terminal of columns x rows with the settings given (null:
// the system's own), both ends closed on exec. False, with errno set, when
// none can be had.
bool OpenPty(int columns, int rows, const termios* settings, PtyPair* pair);

// Forks. In the child, which gets 0, the slave side becomes the controlling
// terminal of a session of its own and its standard input, output and
// error, and neither of the pair's descriptors is left open; a child that
// cannot have that ends with status 127. The parent gets the child's pid
// (or -1, errno set) and keeps both descriptors.
pid_t ForkOnPty(const PtyPair& pair);

// Closes what is open of the pair.
void ClosePty(PtyPair* pair);
