#pragma once
// Check code and bit time of the bus frames.

#include <array>
#include <cstdint>

// The 4-bit CRC of a 16-bit value: generator x^4 + x + 1, register starting
// at 0, most significant bit first, no reflection, no final inversion.
std::uint8_t Crc4(std::uint16_t wert);

// The rates the station offers, fastest first: its rate box, the help's
// table and a recording's rate box all show these.
inline constexpr std::array<std::int32_t, 12> kRaten{1000, 500, 333, 250, 200, 167,
                                                     125,  100, 63,  50,  20,  10};

// One bit's duration in whole milliseconds: 1000 / baud rounded to the
// nearest, halves to even. baud must be at least 1 (std::domain_error else).
std::int32_t Bitzeit(std::int32_t baud);

// The same in nanoseconds, the unit of the line's clock (station::Zeit).
std::int64_t BitzeitNs(std::int32_t baud);
// Whether a rate can be sent: at least 1, and its bit time no shorter than
// that of the fastest rate offered (schnellste). A shorter one would be a
// bit time of 0: every bit of a frame at one instant.
bool RateSendbar(std::int32_t baud, std::int32_t schnellste);
