#include "uMitschnitt.h"

#include <chrono>

namespace station {

Zeit Jetzt()
{
    // The steady clock is CLOCK_MONOTONIC, the clock of the line record.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace station
