#pragma once
// The console services: the colour text screen, the keyboard, time, sound
// and the end of the process, as the program's DOS run-time offered them.
//
// ScreenMemory is the single truth of what the screen shows. Every write
// lands there at once; the device only sees it when the screen is flushed,
// which happens before every wait (key waiting that has to wait, read key,
// delay, tone) and at the end of the process, and when a caller asks for it
// (a dialog, once it is drawn). A drawing is therefore never shown in pieces.
//
// One process-wide console; a device must be installed before the first
// wait. Positions are 1-based, column first, on 80 x 25 cells.

#include <cstdint>

#include "console/device.h"
#include "console/screen_layout.h"
#include "console/text.h"

// Four slots of 4000 bytes one after another; slot k starts at SlotSize * k.
// Cell (c, r) of a slot is the pair at CellOffset(c, r): the character
// byte, then the attribute (bits 0-3 foreground, 4-6 background, 7 blink).
// Slot 0 is the visible screen; the others are plain storage.
extern std::uint8_t ScreenMemory[SlotCount * SlotSize];

// The BIOS keyboard status bytes (40:17h and 40:18h): shift, control and
// alternate states and the lock and insert toggles. Kept only as state.
extern std::uint8_t KeyboardStatus[2];

// Installs the device beneath the console. It also empties the key queue and
// forgets the mouse driver: input typed on another device is not carried
// over. The device stays owned by the caller.
void SetConsoleDevice(ConsoleDevice* device);

// --- Screen
// 80 x 25 colour; the current attribute returns to 7, light grey on black.
void SetTextMode();
// Low four bits become the foreground; the blink bit is set for c > 15.
void SetForeground(int colour);
// Low three bits become the background (15 gives 7).
void SetBackground(int colour);
// Every cell of slot 0 a blank in the current attribute; cursor to (1, 1).
void ClearScreen();
// A position outside 1-80 by 1-25 leaves the cursor where it is.
void MoveCursor(int column, int row);
std::uint8_t CurrentAttribute();
int CursorColumn();
int CursorRow();

// Each byte goes to the cursor in the current attribute and the cursor
// advances; after column 80 it goes to column 1 of the next row, and on row
// 25 the screen scrolls up at once (the new bottom row blank in the current
// attribute), so the last cell cannot be written without a scroll.
// Byte 7 rings the bell, 8 moves one column left (not past column 1) without
// erasing, 10 one row down (scrolling on row 25), 13 to column 1.
// Every write, once its bytes are on the screen, takes a pending break (see
// below).
void WriteChar(std::uint8_t byte);
void WriteBytes(const std::uint8_t* bytes, int count);
void WriteText(const char* text);
template <std::size_t Capacity>
void WriteText(const FixedText<Capacity>& text) {
  WriteBytes(text.Data(), text.Length());
}
// Carriage return, then line feed.
void WriteLineEnd();

// Hands slot 0 and the cursor to the device.
void FlushScreen();

// --- Keyboard
// The queue holds KeyQueueSize key strokes, as the PC's buffer did; keys
// that arrive while it is full are dropped.
constexpr int KeyQueueSize = 16;

// True when a key (or the second half of an extended key) is waiting, or a
// break is pending; reads nothing. With nothing waiting it flushes the screen
// and lets the device wait until input or a break arrives, so a caller's
// loop neither spins nor wakes while nothing happens; mouse reports that
// arrive go to the mouse driver (and the answer is then false). It does not
// wait when the mouse driver keeps buttons for its next answer.
bool KeyWaiting();
// Waits for the next key and returns it as one byte. A key without a
// character comes as 0, then its scan code on the next read (Up 72, Down 80,
// PgUp 73, PgDn 81). Takes a pending break first.
std::uint8_t ReadKey();
// Both keyboard status bytes become 0.
void ResetKeyboardStatus();

// Drops every key that has arrived, the queue's and those the device has
// not handed over yet, an extended key's second half included; the mouse
// reports among them still reach the mouse driver. Called just before a
// question is shown, it leaves the keys pressed once the question can be
// read. Takes no break.
//
// A key held down through it goes on repeating: when the last key dropped
// repeated the one before it (the same key less than 100 ms after it) and
// came less than 150 ms ago, its further repeats are dropped as well, the
// same key each less than 150 ms after the last, up to the first gap of
// 150 ms or another key.
void FlushKeyboard();

// Lets the device deliver all that has already arrived, without waiting:
// keys to the queue, mouse reports to the mouse driver. Takes no break.
void PollInput();

// --- Standard output
// Whether the process's standard output lands on this screen (the device
// says so).
bool StandardOutputOnScreen();
// Puts bytes on the screen as DOS's standard output did: at the cursor,
// each character keeping the colours of the cell it lands on; after column
// 80 on to the next row; 7, 8, 10 and 13 as for WriteChar, a scroll filling
// the new row in the colours of the cell at the cursor. Takes no break.
void WriteStandardOutput(const std::uint8_t* bytes, int count);

// --- Break
// A break is noted by the device in PendingBreak. A break also counts as a
// key waiting. The next text write or key read takes it: the keyboard queue
// is emptied and, for Ctrl-Break (SIGINT), "^C" and a line end are written
// and the process ends with status 255; any other signal ends it with
// 128 + its number, silently. Cursor moves, colours, clearing, delays, tones
// and key waiting leave a break pending.

// --- Time and sound
// Flushes the screen, then waits about ms milliseconds.
void Delay(int ms);
// A steady tone; 18 Hz or less does nothing.
void Sound(int hertz);
void NoSound();

// --- Process
// Flushes the screen, gives the device back its outside and ends the process
// with the status.
[[noreturn]] void EndProcess(int status);

// Gives the device back its outside without drawing anything more, for an
// end that the caller makes itself (the run-time stop).
void RestoreConsoleDevice();
