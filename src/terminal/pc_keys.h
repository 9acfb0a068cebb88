#pragma once
// The PC keyboard's scan codes (set 1, as the BIOS hands them out with a
// key) and the character bytes of the keys that have one of their own.

#include <cstdint>

namespace PcKey {

constexpr std::uint8_t EscCharacter = 27;
constexpr std::uint8_t EnterCharacter = 13;
constexpr std::uint8_t BackspaceCharacter = 8;
constexpr std::uint8_t TabCharacter = 9;
constexpr std::uint8_t SpaceCharacter = 32;

constexpr std::uint8_t EscScan = 1;
constexpr std::uint8_t BackspaceScan = 14;
constexpr std::uint8_t TabScan = 15;
constexpr std::uint8_t EnterScan = 28;
constexpr std::uint8_t SpaceScan = 57;
// The digit row runs from 1 (scan 2) to = (scan 13); with Alt these keys
// give codes of their own, 118 higher (Alt-1 is 120).
constexpr std::uint8_t FirstDigitRowScan = 2;
constexpr std::uint8_t LastDigitRowScan = 13;
constexpr std::uint8_t AltDigitRowOffset = 118;

constexpr std::uint8_t F1Scan = 59;  // F1 to F10 follow one another
constexpr std::uint8_t F10Scan = 68;
constexpr std::uint8_t HomeScan = 71;
constexpr std::uint8_t UpScan = 72;
constexpr std::uint8_t PageUpScan = 73;
constexpr std::uint8_t LeftScan = 75;
constexpr std::uint8_t RightScan = 77;
constexpr std::uint8_t EndScan = 79;
constexpr std::uint8_t DownScan = 80;
constexpr std::uint8_t PageDownScan = 81;
constexpr std::uint8_t InsertScan = 82;
constexpr std::uint8_t DeleteScan = 83;
constexpr std::uint8_t F11Scan = 133;
constexpr std::uint8_t F12Scan = 134;

}  // namespace PcKey
