#pragma once
// What the soak and its stations share. A station is the soak's own program
// started again as
//
//   soak --station ADDRESS SEED
//
// It takes one command a line on stdin ("ping N", "rate R", "ruhe", "ende")
// and reports one line per event on stdout, stamped with jetzt(): "bereit T",
// "send T ZIEL HEX", "abbruch T", "ende T", "port T 0|1", "empf T HEX",
// "rate T R", "pong N", "kollisionen N" and "meldung HEX".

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

} // namespace soak
