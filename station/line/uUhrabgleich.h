#pragma once
// Maps one remote station's instants onto this machine's monotonic clock.
//
// Every sample carries the instant it left its sender (gesendet, on the
// sender's clock) and arrives here at empfangen (on ours). Their difference
// d = empfangen - gesendet is the clocks' offset plus the network delay, and
// a delay is never below the network's fastest: the lower envelope of the
// differences is the offset plus that fastest delay. The clocks drift apart
// by at most kDriftTeiler's share of the time between two samples, so one
// difference bounds the offset at another remote instant only within a cone
// that widens by that share; the estimate at a remote instant r is
//
//     min over the samples kept of  d_i + |r - r_i| / kDriftTeiler
//
// It is never below the true offset plus the fastest delay (while the drift
// stays within its bound), and never above the difference of the sample
// being mapped itself. Samples out of order and duplicated change nothing
// of that: a late sample's difference is large and loses against the
// others, a duplicate is dominated by its first copy.
//
// The drift bound holds only for clocks that no time daemon slews: while
// correcting a large offset a daemon may slew a monotonic clock by up to a
// twelfth (83,333 ppm), and an estimate bounded by 200 ppm would then lag by
// seconds, putting frames far behind any reader's horizon. So the instants
// that travel are on each machine's unslewed clock (UngeregeltMinusJetzt).
//
// What a caller that enters the mapped instants into a record (whose readers
// stay a margin behind real time) can rely on:
// - All changes of one sample are shifted by one offset: a frame keeps the
//   spacing of its bits exactly, to the nanosecond.
// - Instants mapped by successive calls never go back: a sample that would
//   begin before the last instant mapped earlier is shifted later as a
//   whole, up to that instant.
// - Apart from that shift, a sample's send instant maps to no later than its
//   arrival, and to no earlier than its arrival minus the excess of its own
//   delay over the fastest delay seen lately (its jitter). A change at the
//   send instant therefore lands after the readers' horizon when the jitter
//   stays below the record's margin; changes before the send instant (a
//   sender that entered its frame late) lie that much further back.
// - A sample that would map beyond its arrival plus kVoraus plus kNachlauf
//   is refused: a clock that runs away, or a flood of instants each pushed
//   after the last, cannot fill a record's future.

#include "uAufzeichnung.h"
#include "uNetzprobe.h"

#include <climits>
#include <cstddef>
#include <vector>

namespace station {

// The machine's clock that no time daemon slews (Linux: CLOCK_MONOTONIC_RAW;
// on Windows the record's clock itself, which nothing slews) less the
// record's clock (jetzt()), now. A sender adds it to the instants it sends,
// a receiver to the arrival it maps with and takes it off the mapped
// instants: what is mapped between machines is then free of slewing. A
// frame lasts milliseconds, so the few of its instants that lie ahead of now
// move by a slew's share of that at most.
Zeit UngeregeltMinusJetzt();

class Uhrabgleich
{
public:
    // The drift bound as a divisor: 5000 is 200 ppm, twice what PC clocks
    // drift at worst. A larger bound only maps a little later.
    static constexpr Zeit kDriftTeiler = 5000;
    // Samples older than this (by arrival) no longer bound the offset, so
    // that a network that became slower for good is followed within it.
    static constexpr Zeit kFenster = 30'000 * kMs;
    // At most this many samples are kept (those no other one dominates).
    static constexpr std::size_t kProben = 32;
    // How far a sample may reach beyond its arrival plus kVoraus: the room
    // the shift after the last instant needs when the estimate falls by the
    // jitter of earlier samples.
    static constexpr Zeit kNachlauf = 1000 * kMs;

    // Takes a sample's send instant (remote) and arrival (local) into the
    // estimate.
    void Beobachte(Zeit gesendet, Zeit empfangen);
    // Whether anything has been observed yet.
    bool Bekannt() const { return !FProben.empty(); }
    // The offset (local minus remote) estimated at the remote instant r;
    // 0 while nothing is known.
    Zeit Versatz(Zeit r) const;

    // Observes the sample, then maps its changes by one offset into aus
    // (replacing what aus held). false: refused, it would reach beyond
    // empfangen + kVoraus + kNachlauf; aus is then empty and the refused
    // instants are not remembered (the observation is). A heartbeat (no
    // changes) maps nothing and is never refused.
    bool Bilde(const Netzprobe& probe, Zeit empfangen, std::vector<Flanke>& aus);
    // The last instant mapped, INT64_MIN before the first change.
    Zeit Zuletzt() const { return FZuletzt; }

private:
    struct Probe
    {
        Zeit gesendet;
        Zeit empfangen;
        Zeit differenz; // empfangen - gesendet, held at the ends of the range
    };
    // Probe a's bound at remote instant r.
    static Zeit Schranke(const Probe& a, Zeit r);

    std::vector<Probe> FProben; // in the order observed
    Zeit FZuletzt = INT64_MIN;
};

} // namespace station
