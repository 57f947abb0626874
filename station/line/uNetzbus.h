#pragma once
// A network bus: a station's private line record (Bus::Privat) joined to
// the records of every station on the network that chose the same line name.
// The only unit that sees the network library (Cyclone DDS); NETZBUS.md
// describes what travels.
//
// The own slot's changes go out as they are entered, a frame to a sample;
// every station heard gets a slot of its own, into which its samples are
// entered once checked, braked and mapped onto this machine's clock. Each
// station also sends a pulse on a best-effort topic of its own, which shows
// that it is there; a station whose writer is gone (closed) or that is not
// heard (killed, unreachable) has its slot set off and freed.

#include "uAufzeichnung.h"
#include "uNetzprobe.h"
#include "uSchnittstelle.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace station {

// The domain a network bus uses unless BITLAUF_NETZ_DOMAIN says otherwise:
// not 0, which other software on a school network uses by default.
constexpr int kNetzDomain = 73;

// How far readers of a network bus stay behind real time: a remote change
// must have crossed the network, a lost packet been sent again, and the
// receiving thread have entered it before a reader reaches its instant.
// Chosen by measurement (NETZBUS.md).
constexpr Zeit kNetzVerzug = 130 * kMs;

// A station that holds the line on and sends nothing this long repeats that
// change, so that a station that joined later learns it.
constexpr Zeit kNetzHerzschlag = 200 * kMs;

// How often a station sends a pulse: a sample on a topic of its own,
// delivered best-effort (one packet to all, no acknowledgement). It shows
// that the station is there and keeps the others' clock mapping fresh.
// While the station drives the line or has changed its level within
// kNetzRege, every kNetzPuls, so that the others free its line soon when it
// dies (Netzstationen::kStille); while it is idle, every RuhigerPulsabstand
// (uNetzstationen.h), which grows with the class, as every other station
// must take in every pulse: an idle class costs each station the same,
// however many join.
constexpr Zeit kNetzPuls = 150 * kMs;
constexpr Zeit kNetzRege = 1000 * kMs;

// Where a network bus goes, from the environment: BITLAUF_NETZ_DOMAIN (the
// domain id), BITLAUF_NETZ_SCHNITTSTELLE (a network interface's name or
// address; empty: the library's choice), CYCLONEDDS_URI (a configuration of
// the library's own, which still applies).
struct Netzeinstellung
{
    int domain = kNetzDomain;
    std::string schnittstelle;
    std::string konfiguration;
};
Netzeinstellung NetzeinstellungAusUmgebung();

// The configuration the domain is created with: the timing of repairs, no
// waiting for acknowledgements when leaving, the largest sample, and the
// interface; then the user's own (which may override any of it).
std::string NetzKonfiguration(const Netzeinstellung& einstellung);
// The partition of a named line: "bitlauf-" + name with '*', '?', '\\' and
// '%' written as %XX, so that a name never matches another line as a pattern
// would. The default line's is "bitlauf" + its NetzVorgabelinie, or
// "bitlauf" where the network is not known (for "" this gives that).
std::string NetzPartition(const std::string& linie);

class Netzbus
{
public:
    // Joins the line named linie ("": the default line of the interface's
    // network) with the private record bus, which outlives the returned
    // object. Returns 0, or a negative error of the network
    // library with a text in fehler. A listener (hoerer) has a reader and no
    // writer: it sends nothing, not even pulses, so no station gives it
    // a slot or counts it, and its own slot's changes stay in its record.
    static int Oeffne(const std::string& linie, Bus& bus, const Netzeinstellung& einstellung,
                      std::unique_ptr<Netzbus>& aus, std::string& fehler, bool hoerer = false);
    // Leaves the line: the others free this station's slot at once.
    ~Netzbus();
    Netzbus(const Netzbus&) = delete;
    Netzbus& operator=(const Netzbus&) = delete;

    // Samples dropped so far, by reason (Netzfehler as index).
    std::array<std::uint64_t, kNetzfehlerArten> Verworfen() const;
    // Samples that came after the readers' horizon and were moved later.
    std::uint64_t Verschoben() const;
    // The origin of each remote station's slot.
    std::map<int, std::string> Herkunft() const;
    // How many other stations' readers this station's writer has matched,
    // and how many writers its reader has. Samples go only to readers matched
    // on both sides; a station that has just joined loses what is sent before.
    int Leser() const;
    int Schreiber() const;
    // Noise on the line (a class window's): enters an on-stretch from von
    // to bis into this record's noise slot and sends it on the noise topic,
    // where the stations enter it as the line's noise if this is the one
    // source they have bound. The first call makes the writer and claims
    // the slot; false when that fails. Called from one thread.
    bool Stoere(Zeit von, Zeit bis);
    // A noise sample without changes, as Stoere makes and sends it. The
    // stations map the noise source's instants onto their clocks from its
    // samples alone (NETZBUS.md); sent often while noise is on, they keep
    // that mapping as close as a station's own, so that a pulse hits the
    // same bit at every station as in this record.
    bool Stoerherzschlag();
    // The record's slot of the noise: this bus's own once it drove noise,
    // else the noise source heard; -1 for none. Stoerplaetze: how many of
    // the record's slots are noise (no station).
    int Stoerplatz() const;
    int Stoerplaetze() const;
    // This station's random id on the network.
    std::uint64_t Station() const;
    // The default line's network ("10.1.5.0/24"); "" on a named line or
    // where it is not known.
    std::string Netz() const;
    // Sends a sample exactly as given, whatever it holds (tests: what a
    // faulty or hostile program on the network could send). Changes beyond
    // the type's bound of 256 are cut off. A listener sends nothing.
    void SendeRoh(const Netzprobe& probe);

    struct Innen;

private:
    explicit Netzbus(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> FInnen;
};

} // namespace station
