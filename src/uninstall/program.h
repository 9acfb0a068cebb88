#pragma once
// The uninstaller's whole visible course over the installed console device:
// the title screen, the question, and on Yes the progress notice, the
// uninstall run and the completion notice; last the black screen.

// The title bar on row 25, columns 1 to 79.
constexpr int TitleBarLength = 79;
extern const char TitleBar[TitleBarLength + 1];

class ConsoleDevice;

// Puts the console on the device and makes the run-time stop write its
// line on the screen when standard output lands there, then give the
// device back (the terminal or the console window restored).
void PrepareConsole(ConsoleDevice* device);

// Runs the course up to the final cleared screen and returns; the caller
// then ends the process with status 0. A fatal file error or a break ends
// the process from inside, with its own status.
void RunProgram();
