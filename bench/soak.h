#pragma once
// What the soak and its stations share. A station is the soak's own program
// started again as
//
//   soak --station ADDRESS SEED
//
// Seed 0: no random script, the station does only what it is told (tests
// drive stations so). It takes one command a line on stdin ("ping N",
// "rate R", "sende ZIEL HEX", "leitung", "stationen", "leser", "verworfen",
// "zweitquelle",
// "treibe", "ruhe", "ende") and reports one line per event on stdout,
// stamped with jetzt(): "bereit T", "send T ZIEL HEX", "besetzt T" (still
// sending), "abbruch T", "ende T", "port T 0|1", "empf T HEX", "rate T R",
// "kollision T", "leitung T 0|1", "stationen T N", "leser T N", "verworfen T N...",
// "zweitquelle T N",
// "treibe T", "pong N", "kollisionen N" and "meldung HEX".

#include <QtGlobal>

#include <chrono>

namespace soak {

// Monotonic nanoseconds: the same clock in every process of the machine.
inline qint64 jetzt()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a station: argv[2] is its own address, argv[3] the seed of its script.
int StationLaufen(int argc, char** argv);
// Runs the class window on argv[2] ("netz:NAME"), driven over stdin
// (soak_klasse.cpp).
int KlasseLaufen(int argc, char** argv);

} // namespace soak
