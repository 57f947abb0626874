#pragma once
// What the station window's connection line says: which line a port has
// opened, how many stations share it, and what is wrong where something is.
// Built from plain facts so that every situation can be checked without a
// device or a network.

#include <QString>

#include <functional>

namespace station {

// Why a port did not open, as the user can act on it.
enum class Verbindungsproblem
{
    Keins,
    Fehlt,       // no such device
    OhneUart,    // a device file with no serial chip behind it
    KeinZugriff, // the user may not open it
    Belegt,      // another program has it
    KeinSeriell, // a file or device that is no serial port
    Anderes      // any other error (fehler holds its code, 0 for none)
};

struct TVerbindung
{
    int port = 0; // 1 or 2; 0 for the "Sim-Bus" button
    QString ziel; // a device path, "sim", "sim:NAME", "netz" or "netz:NAME"
    Verbindungsproblem problem = Verbindungsproblem::Keins;
    long fehler = 0;
    QString bleibt;            // after a failure: the target the station is still on, or empty
    int stationen = -1;        // on the line now, this one included; -1 not known
    bool ohneNetz = false;     // a network bus on no network: it hears only itself
    bool wiederImNetz = false; // a network bus that has just joined by itself
    QString netz; // the default network bus's network ("10.1.5.0/24"), empty where not known
};

// "Com1: /dev/ttyUSB0", "Com1: virtueller Bus „klasse“ – 3 Stationen",
// "Com1: Netz-Bus (10.1.5.0/24) – 2 Stationen",
// "Com1: kein Zugriff auf /dev/ttyS0 – Benutzer in die Gruppe dialout aufnehmen".
QString VerbindungsText(const TVerbindung& v);

// The problem an open's error code (errno, or a Windows error) stands for.
Verbindungsproblem ProblemAusFehler(long fehler);

// The error code a device with no serial chip behind it is refused with.
long FehlerOhneUart();

// Whether the machine has a network a network bus can use: an interface up,
// not loopback, able to multicast, with an address. A test may replace the
// question (an empty function restores the system's answer).
bool NetzVorhanden();
void setNetzPruefung(std::function<bool()> pruefung);

} // namespace station
