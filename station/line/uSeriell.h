#pragma once
// A serial port as a line: RTS drives it, CTS reads it, and a stop cuts the
// wait for a CTS change short. Each system's side is a file of its own
// (uSeriell_posix.cpp, uSeriell_win.cpp), chosen by the build.

#include "uLeitung.h"

#include <memory>
#include <string>

namespace station {

// Opens the serial port ziel (a device path; "COM3" or "\\.\COM3" on
// Windows) as a line: 0, or the system's error code (FehlerOhneUart() for a
// device file with no serial chip behind it, which is never opened).
long oeffneSeriell(const std::string& ziel, std::unique_ptr<Leitung>& leitung);

} // namespace station
