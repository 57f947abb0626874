#pragma once
// One open line as the line object sees it, whatever is behind it: a serial
// port, or a station's slot on a virtual or network bus; and the system calls
// of a serial port, which a test may replace.

#include "uAufzeichnung.h"
#include "uNetzprobe.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace station {

// What a network bus has dropped of what it received, and where the
// stations it hears are.
struct Netzstand
{
    std::array<std::uint64_t, kNetzfehlerArten> verworfen{}; // by Netzfehler
    // Samples that came after the readers' horizon and were entered later,
    // whole, by less than the margin.
    std::uint64_t verschoben = 0;
    std::map<int, std::string> herkunft; // slot -> origin
    // Stations whose reader takes this station's samples, and whose samples
    // this station's reader takes, as the network library has matched them.
    int leser = 0;
    int schreiber = 0;
    // The slot of the line's noise in the record (a class window's): its
    // own, else the one noise source heard; -1 for none.
    int stoerplatz = -1;
};

// One open line: a serial port or a station slot on a virtual or network bus.
class Leitung
{
public:
    virtual ~Leitung() = default;
    virtual void Setze(bool level) = 0;
    virtual bool Lies() = 0;
    virtual void DtrAus() {}
    // The record of a line that keeps one (a virtual or network bus), else null.
    virtual Bus* Aufzeichnung() { return nullptr; }
    // A network bus's counters and origins; false on any other line.
    virtual bool HoleNetzstand(station::Netzstand& /*aus*/) { return false; }
    // A live line: blocks until CTS may have changed, or Wecke; false when
    // the line cannot wait so (the caller polls instead).
    virtual bool WarteAufAenderung(const Halt& /*halt*/) { return false; }
    // Cuts the line's waits short.
    virtual void Wecke() {}
    // Stations on the line now, this one included; -1 where not known.
    virtual int Stationen() { return -1; }
    // A network bus that found no network when it opened.
    virtual bool OhneNetz() const { return false; }
    // A network bus: noise on the line from von to bis (Netzbus::Stoere);
    // false on any other line or when it cannot be sent.
    virtual bool Stoere(Zeit /*von*/, Zeit /*bis*/) { return false; }
    // A network bus: a noise sample without changes (Netzbus::Stoerherzschlag).
    virtual bool Stoerherzschlag() { return false; }
    // Releases what the operating system holds for the line; called once,
    // when no call is in flight any more.
    virtual void Freigeben() = 0;
    // Calls in flight; the line is released only when this is 0.
    std::atomic<int> FNutzer{0};
};

// The operating-system calls of a serial port, replaceable by a test.
// Results: >= 0 success, else the negated error code (errno).
class SerialSystem
{
public:
    virtual ~SerialSystem() = default;
    // Opens only a character device; anything else is refused with -ENOTTY
    // before it is opened.
    virtual int Open(const char* path, int flags) = 0;
    virtual int Ioctl(int fd, unsigned long request, int* arg) = 0; // arg may be null
    // 1 when fd is a character device that is a terminal, else 0.
    virtual int IsTty(int fd) = 0;
    virtual int Close(int fd) = 0;
    // Blocks until one of the modem lines in mask changes (TIOCMIWAIT):
    // 0, or -errno; -EINTR when interrupted.
    virtual int WaitModem(int fd, int mask) = 0;
    // Makes a WaitModem on that thread return -EINTR: the one in progress,
    // or, when the thread is in none, the next one it begins. Never blocks.
    virtual void Interrupt(std::uintptr_t thread) = 0;
};

// The system in use; a null argument restores the real one.
void setSerialSystem(SerialSystem* system);
SerialSystem& serialSystem();

} // namespace station
