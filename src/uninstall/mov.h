#pragma once
// Copying one screen slot over another.

#include <cstdint>

// Copies slot from over slot to (0 to 3) in one block. A slot number above 3
// writes an error line, beeps and waits until a key is waiting (leaving it
// unread), then returns without copying.
void Mov(std::uint8_t from, std::uint8_t to);
