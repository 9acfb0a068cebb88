#pragma once
// The PC speaker, where the terminal has one: the Linux console's, driven
// through KIOCSOUND. Other systems, and every other terminal, have none;
// the device rings the terminal's bell instead.

// Starts a steady tone on the terminal behind fd; false when it has no
// speaker.
bool StartSpeaker(int fd, int hertz);

// Stops the tone. Async-signal-safe: a plain system call, made from the
// handlers that give the terminal back.
void StopSpeaker(int fd);
