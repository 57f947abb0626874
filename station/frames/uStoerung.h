#pragma once
// Noise on the line: when a noise source drives it on, and for how long.
//
// The pulses come at random instants with the chosen mean rate, as noise
// does, not at a fixed spacing a class would learn to expect. They are
// random only in appearance: the same seed gives the same pulses, and the
// pulses of a span do not depend on how the span is cut into calls, so a
// source can ask for the next stretch of time again and again and a test
// can replay a lesson.
//
// A noise source drives the line like a station's slot (wired-OR): it can
// only turn "aus" into "an". What it drives is therefore a list of
// on-stretches; pulses that overlap or touch make one stretch.

#include "uAufzeichnung.h" // Zeit

#include <climits>
#include <cstdint>
#include <vector>

namespace station {

// An on-stretch of the noise source: on from `von`, off again at `bis`.
struct Stoerpuls
{
    Zeit von;
    Zeit bis;
    bool operator==(const Stoerpuls&) const = default;
};

struct Stoerplan
{
    // Mean pulses per minute; 0 or less: none.
    int proMinute = 0;
    // A pulse's length in hundredths of a bit time.
    int laenge = 50;
    // One bit time in ns (the noise hits a line of this rate).
    Zeit bitzeit = kMs;
    std::uint64_t saat = 1;
};

// The bounds a plan is held to: beyond them the line would be on more
// often than off, and nothing could be read anyway.
inline constexpr int kStoerungHoechstensProMinute = 600;
inline constexpr int kStoerungHoechstensLaenge = 500; // five bit times

// A pulse's length in ns: laenge hundredths of bitzeit, at least 1 ns;
// laenge is held to 1 .. kStoerungHoechstensLaenge.
Zeit Pulslaenge(int laenge, Zeit bitzeit);

// Where the pulses of the plan begin in [von, bis), in time order; each is
// Pulslaenge long and they may overlap. The rate is held to
// 0 .. kStoerungHoechstensProMinute.
std::vector<Zeit> Pulsbeginne(const Stoerplan& plan, Zeit von, Zeit bis);

// The on-stretches of the plan that begin in [von, bis), in time order,
// disjoint and apart: what a noise source drives. A stretch may end after
// bis; one that began before von is not repeated. The stretches of [a, b)
// and [b, c) together are those of [a, c).
std::vector<Stoerpuls> Stoerstrecken(const Stoerplan& plan, Zeit von, Zeit bis);

// "Jetzt stören": one pulse of the plan's length from jetzt on. The noise
// last went off at frei: a pulse begins no earlier than a pulse's length or
// a bit time (the longer) after it, so that each click shows on the line
// and in a receiver as a pulse of its own rather than lengthening the last.
Stoerpuls PulsJetzt(const Stoerplan& plan, Zeit jetzt, Zeit frei = INT64_MIN);

// Adds a stretch to a list of stretches in time order, disjoint and apart,
// joining it with those it overlaps or touches: a pulse by hand on top of
// the schedule.
void FuegeEin(std::vector<Stoerpuls>& strecken, Stoerpuls puls);

} // namespace station
