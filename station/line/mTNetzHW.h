#pragma once
// The station's access to the bus line: RTS drives it, CTS reads it.
//
// Behind the four operations lies a serial port, a virtual bus (a wired-OR
// line in shared memory that several stations on one machine share) or a
// network bus (the same line shared with stations on other machines). One
// object is used at once by the main thread (opening, closing), the receiver
// (polling) and a sender (driving, reading back): the line operations are
// lock-free and act on the old port, on no port or on the new one while the
// main thread switches; a closed port's resources are released only once no
// call can still be inside it.

#include "uLeitung.h"
#include "uVerbindung.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TNetzHW
{
public:
    TNetzHW();
    TNetzHW(const TNetzHW&) = delete;
    TNetzHW& operator=(const TNetzHW&) = delete;
    // Releases the current port. The owner deletes the object only once no
    // worker can call it any more.
    virtual ~TNetzHW();

    // true: RTS on. No port: nothing.
    virtual void SetzeLeitung(bool level);
    // Port n: what BITLAUF_COM<n> names, else the user's choice, else
    // /dev/ttyS<n-1> (uAnschluss.h): a device path, "sim" = default virtual
    // bus, "sim:NAME" = named bus, "netz" = default network bus or
    // "netz:NAME" = named network bus. Failure:
    // ShowMessage("Fehler: <errno>"), the previous port stays current.
    // Opening over an open port releases that one.
    virtual void Oeffne(std::uint8_t port);
    virtual void Schliesse();
    // CTS on. No port, or the status cannot be read: off, the idle level.
    virtual bool LiesLeitung();

    // Opens a virtual bus ("" = the machine's default bus) as the current
    // port, like Oeffne does.
    void OeffneBus(const std::string& name);
    // Opens a network bus ("" = the default line) as the current port: the
    // stations on the network that chose the same name share the line.
    // Failure: a message, the previous port stays current. A listener
    // (hoerer) only hears the line: it sends nothing on the network, so the
    // stations neither give it a slot nor count it.
    void OeffneNetz(const std::string& name, bool hoerer = false);
    // The current network bus's dropped samples and origins; false when the
    // line is no network bus.
    virtual bool HoleNetzstand(station::Netzstand& aus);
    // On a network bus: noise on the line from von to bis, driven like a
    // station's level (a class window's; NETZBUS.md). false elsewhere, or
    // when the noise cannot be sent. One thread at a time.
    bool Stoere(station::Zeit von, station::Zeit bis);

    bool HatPort() const { return FPort.load() != nullptr; }

    // What the last open tried and how it went, and after a failure what
    // the station is still on; on an open line also how many stations share
    // it and whether it found a network. Empty after Schliesse. Main thread
    // only.
    station::TVerbindung Verbindung();
    // A network bus that opened on no network is opened again once there is
    // one, as its port's button would open it: true when it was. Main thread
    // only.
    bool TrittNetzBei();
    // Stations on the current line, this one included; -1 where not known
    // (a serial port, no port).
    int Stationen();
    // Whether the current line is a network bus that found no network when
    // it opened: it hears only itself until opened again.
    bool OhneNetz();

    // Timing on the line. Instants are nanoseconds on the machine's
    // monotonic clock. On a line that keeps a record (the virtual bus) a
    // level counts from its instant, whenever the thread that entered it
    // happened to run; on a live line (a serial port, no port, a stand-in)
    // it counts from when it was driven or read.
    virtual station::Zeit Jetzt();
    // Whether the current line keeps a record.
    virtual bool Aufzeichnend();
    // How far the current record's readers stay behind real time (kVerzug
    // without a record). A sender that runs later than half of it moves its
    // schedule on.
    virtual station::Zeit Verzug();
    // The levels entered since the last call are one frame (or preamble) at
    // rate baud: a network bus sends them now, together. Elsewhere nothing.
    virtual void RahmenEingetragen(std::int32_t baud);
    // Drives the level from instant t on: entered at t on a record, driven
    // at once on a live line.
    virtual void SetzeLeitungUm(bool level, station::Zeit t);
    // Whether the line carried anything but level during [von, bis): 1 yes,
    // 0 no, -1 not known yet (the record is not final up to bis). A live
    // line is read now, so call it right after driving the bit.
    virtual int PruefeBit(bool level, station::Zeit von, station::Zeit bis);
    // Waits for a start bit at or after ab: the first instant the line is
    // on (a line already on counts). A live line is watched from now on,
    // polled at most taktMs / 8 apart where it cannot block for a change.
    // -1 when halt() holds, or when the port changed (look again from now).
    virtual station::Zeit WarteAufStart(station::Zeit ab, std::int32_t taktMs,
                                        const station::Halt& halt);
    // The line's level at each of the ascending instants: from the record
    // once it is final up to the last, or read live at each instant. false
    // when halt() holds.
    virtual bool LiesPegel(const station::Zeit* zeiten, int anzahl, std::uint8_t* pegel,
                           const station::Halt& halt);
    // The whole line's level at seit, as an entry at seit, then its changes
    // later than seit up to the readers' horizon, appended in time order;
    // returns that horizon. Without a record: -1, nothing appended. With
    // plaetze, each station slot's own levels as well (Bus::Verlauf).
    virtual station::Zeit HoleVerlauf(station::Zeit seit, std::vector<station::Flanke>& aus,
                                      std::vector<station::Platzflanke>* plaetze = nullptr);
    // Cuts every wait of this object short (a stop request).
    void Wecke();

protected:
    // Makes line the current port (null: no port), releasing the old one.
    void Wechsle(std::unique_ptr<station::Leitung> line);

private:
    // The current line with its in-flight count raised, or null.
    station::Leitung* Betrete();
    station::Zeit WarteImBus(station::Bus& bus, station::Leitung* leitung, station::Zeit ab,
                             const station::Halt& halt);

    // Notes the outcome of an open: ziel as the user names it.
    void Versucht(const std::string& ziel, station::Verbindungsproblem problem, long fehler);

    std::uint32_t FWeck = 0; // live waits sleep on it

    // Main thread only: the last open, the current line's target, and the
    // port an open through Oeffne is for (0 for a bus opened directly).
    station::TVerbindung FVerbindung;
    QString FAktuellesZiel;
    int FOeffnePort = 0;

    std::atomic<station::Leitung*> FPort{nullptr};
    // Lines no longer current; their memory lives until the object is freed,
    // as a caller may still touch the in-flight count.
    std::vector<std::unique_ptr<station::Leitung>> FAlte;
};
