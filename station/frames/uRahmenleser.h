#pragma once
// The frame reader: how a frame is read off the line, decoded and checked,
// and whom it is for. The receiver reads the live line by these rules, and
// the line picture finds frames in a record of the line's levels by them.
//
// A level, not an edge, starts a frame; the 20 bits are read at 1.5 T to
// 20.5 T after that start instant, and the next start is looked for from
// 22.5 T on. A frame sent while another one runs is read as what the
// wired-OR line carried, so overlaps give damaged frames as they do on the
// receiver.

#include "uAufzeichnung.h" // Zeit and Flanke

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace station {

struct GelesenerRahmen
{
    Zeit start = 0;              // the instant the reader took for the start bit
    std::array<bool, 20> bits{}; // bit 1 first
    std::uint8_t ziel = 0;
    std::uint8_t quelle = 0;
    std::uint8_t daten = 0;
    std::uint8_t pruefcode = 0;
    bool stimmt = false;    // the check code matches
    bool praeambel = false; // a sender's preamble: a pulse of 1 T, then 40 T off
};

// A frame's fields as its bits give them, each most significant bit first:
// target from bits 1 to 4, source 5 to 8, data 9 to 16, check code 17 to 20.
struct Rahmenfelder
{
    std::uint8_t ziel = 0;
    std::uint8_t quelle = 0;
    std::uint8_t daten = 0;
    std::uint8_t pruefcode = 0;
};
Rahmenfelder Felder(const std::array<bool, 20>& bits);

// Whether the check code over target, source and data (their low 16 bits as
// target * 4096 + source * 256 + data) is the frame's check code.
bool PruefcodeStimmt(const Rahmenfelder& felder);

// Whether a frame that passed its check is for a station with the own
// address eigeneAdresse: all 8 bits of it equal the target, or the target is
// 15 (every station), or the station takes all frames ("alle Pakete").
constexpr bool FuerDieseStation(std::uint8_t ziel, std::uint8_t eigeneAdresse, bool alle)
{
    return ziel == eigeneAdresse || ziel == 15 || alle;
}

// The fields of 20 bits read from start on, and whether they check.
GelesenerRahmen Entschluessele(Zeit start, const std::array<bool, 20>& bits);

// The level at t: that of the last change at or before t; off before the first.
bool PegelBei(std::span<const Flanke> verlauf, Zeit t);

struct Rahmenfolge
{
    std::vector<GelesenerRahmen> rahmen; // in time order
    // Where the next reading begins. Everything before it is read for good; a
    // frame that the record does not yet hold to its end begins here.
    Zeit weiter = 0;
};

// Reads the frames that start at or after ab and that the record, final up to
// bis, holds whole. verlauf is in time order and holds the level at ab (a
// change at or before ab, or none for off). A preamble is known only once
// the record reaches 40 T past its start or the line comes on before that;
// until then it is held back like an unfinished frame. bitzeit is T in
// nanoseconds; below 1 nothing is read. At most hoechstens frames are read;
// the rest waits at weiter for the next reading, so that one reading of a
// long record at a short bit time stays bounded in time and memory.
Rahmenfolge LiesRahmen(std::span<const Flanke> verlauf, Zeit bitzeit, Zeit ab, Zeit bis,
                       std::size_t hoechstens = std::numeric_limits<std::size_t>::max());

struct Ruhesuche
{
    bool gefunden = false;
    // Found: frames can be read from here. Otherwise the search goes on from
    // here once the record reaches further.
    Zeit ab = 0;
};

// Where frames can be read from in a record that begins at ab at some point
// of the traffic, perhaps inside a text: once the line has been off for a
// frame's length (21 T) no frame can still be running, so the next time it
// comes on is a start bit. Reading from ab itself would take a bit inside a
// frame for a start bit and could stay out of step until the next pause.
// Every text begins with 40 T off, so the search ends at the latest there.
// verlauf as for LiesRahmen; bitzeit below 1 finds ab at once.
Ruhesuche SucheRuhe(std::span<const Flanke> verlauf, Zeit bitzeit, Zeit ab, Zeit bis);

// The instant at which frame bit k (1 to 20) is read: k + 0.5 T after the start.
// The start may come from another process's memory: the sum saturates.
inline Zeit Lesezeit(Zeit start, Zeit bitzeit, int k)
{
    return plusSatt(start, ((2 * static_cast<Zeit>(k) + 1) * bitzeit) / 2);
}

// Where the next start bit is looked for: 22.5 T after the start.
inline Zeit Leseende(Zeit start, Zeit bitzeit)
{
    return plusSatt(start, (45 * bitzeit) / 2);
}

} // namespace station
