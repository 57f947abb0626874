#pragma once
// What a received sample must pass before anything of it is entered: the
// check of the sample itself, and the flood brake per remote station.
// Both are pure; the network unit keeps one Flutbremse (and the last
// sequence number) per remote station and counts the refusals by reason.

#include "uAufzeichnung.h"
#include "uNetzprobe.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace station {

// The most changes one sample may carry: a sender sends one frame (at most
// 22 changes in its 24 bit times) or preamble per sample.
constexpr std::size_t kNetzFlankenMax = 64;
// The longest origin (host name and address), in bytes.
constexpr std::size_t kNetzHerkunftMax = 255;
// The rates a sample may carry, bit/s.
constexpr std::int32_t kNetzBaudMin = 1;
constexpr std::int32_t kNetzBaudMax = 2000;
// How far a change may lie before its sample's send instant: a sender that
// runs late enters a frame a little in the past and sends it after.
constexpr Zeit kNetzZurueck = 1000 * kMs;
// The latest send instant taken: far from the end of the range, so that
// every sum of an instant and a bound stays exact.
constexpr Zeit kNetzZeitMax = INT64_MAX / 4;

// Why the sample must be dropped, Netzfehler::Keiner when it may go on:
// - Station: its id is 0.
// - Groesse: more than kNetzFlankenMax changes, or an origin longer than
//   kNetzHerkunftMax.
// - Rate: outside kNetzBaudMin..kNetzBaudMax.
// - Zeit: a send instant below 0 or beyond kNetzZeitMax; a change before it
//   by more than kNetzZurueck or after it by more than kVoraus; changes whose
//   instants go back.
// - Folge: letzteFolge (the last sequence number taken from that station)
//   is given and folge does not come after it (a duplicate or a stale
//   sample; numbers wrap around, so "after" is up to 2^31 ahead).
// The first reason in that order is given.
Netzfehler PruefeProbe(const Netzprobe& probe, std::optional<std::uint32_t> letzteFolge);

// Per remote station: lets no more level changes through than a line at
// the highest rate carries, plus a burst of one frame. It counts on the
// changes' own instants (mapped onto this clock), not on their arrival, so
// samples the network holds back and delivers together pass as the line
// carried them; how far ahead of real time those instants may lie bounds
// the mapping (Uhrabgleich).
class Flutbremse
{
public:
    // One change's share of line time at the highest rate.
    static constexpr Zeit kKosten = 1'000'000'000 / kNetzBaudMax;
    // The burst: one frame's 24 bit times.
    static constexpr Zeit kSchub = 24 * kKosten;

    // Whether the changes (ascending, none before those let through
    // earlier) fit; if so they are counted, else nothing is.
    bool Lasse(const std::vector<Flanke>& flanken);

private:
    Zeit FGuthaben = kSchub; // line time in hand
    Zeit FZuletzt = 0;       // the last change let through
    bool FGezaehlt = false;  // whether there was one
};

} // namespace station
