#pragma once
// What a network bus keeps of the stations it hears, apart from the network
// library: which writer each station id belongs to, and per station its slot
// in the line record, its clock mapping, flood brake and last sequence
// number, and the dropped samples by reason.
//
// A station id belongs to the writer that first sent a valid sample with it,
// and a writer has one id (a station has exactly one writer): a program that
// makes up ids costs one slot and one entry here however many it sends, and
// one that copies a station's id is dropped before it can touch that
// station's sequence number or clock mapping. Nothing here grows with what
// others send: at most kNetzSchreiberMax writers, and stations only with a
// slot.
//
// The network unit calls Pruefe for each sample before the library keeps it
// (so that the library keeps nothing for a sample dropped here), and Nimm
// once it has taken the sample; tests and the fuzz target call both in turn.

#include "uAufzeichnung.h"
#include "uNetzprobe.h"
#include "uNetzpruefung.h"
#include "uUhrabgleich.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace station {

// The most writers whose id is kept at once: far more than stations on a
// line, so that only a flood of programs on the network can reach it.
constexpr std::size_t kNetzSchreiberMax = 1024;

// How far after the readers' horizon a late sample is entered at least: the
// readers move on while it is entered.
constexpr Zeit kNetzSpaetRand = 2 * kMs;
// How much later than mapped a station's samples are entered at most, to
// keep them after the readers' horizon: a receiving machine held up that
// long (a busy machine stalls a thread for a few hundred milliseconds), or a
// lost sample repaired that late, still reads every frame whole; a sample
// that would need more is dropped and counted. On a line of thirty with 2 %
// loss, the library's repair of a sample lost at the start of a text took up
// to a second now and then, holding the samples after it back as long.
constexpr Zeit kNetzSpaetHoechstens = 1500 * kMs;
// How much later a sample that goes on from the one before is moved at most
// to keep that one's offset: the jitter of two packets, not a clock that
// jumped.
constexpr Zeit kNetzAnschlussHoechstens = 100 * kMs;

// How often an idle station pulses on a line of `stationen` stations, itself
// included. Every other station takes in every pulse, so a fixed interval
// would cost each idle station in proportion to the class, and the switch in
// proportion to its square. The interval grows with the class instead, as
// (stationen - 1) / kRuhigePulseJeSekunde seconds and at least once a
// second: each station takes in about two idle pulses a second and the switch
// carries about two in all, whether three stations are on the line or
// thirty. Stations that join learn of each other from their greetings, not
// from pulses, and a station that leaves unregisters; only a PC that dies
// idle is noticed later in a large class (Netzstationen::RuhigeStille).
inline constexpr Zeit kNetzPulsRuhig = 1000 * kMs;
inline constexpr int kRuhigePulseJeSekunde = 2;
constexpr Zeit RuhigerPulsabstand(std::size_t stationen)
{
    const Zeit n = static_cast<Zeit>(std::min<std::size_t>(stationen, 100'000));
    return std::max(kNetzPulsRuhig, (n - 1) * 1000 * kMs / kRuhigePulseJeSekunde);
}

// A station whose clock noise can be laid on: this record's instant of one
// of its changes is the instant it sent plus versatz.
struct Netzanker
{
    std::uint64_t station = 0;
    Zeit versatz = 0;
};

class Netzstationen
{
public:
    // A station not heard this long is let go, whatever the library says of
    // its writer: a PC killed or cut off. While it drives the line or has
    // changed its level within kRege, its pulses come every 150 ms: four
    // lost in a row (at 2 % loss, once in 20 minutes on a line of 30) do not
    // cut it off, and its line is free on the others well within a second.
    // An idle station pulses every RuhigerPulsabstand and is let go after
    // RuhigeStille, at least kStilleRuhig (its line is free anyway).
    static constexpr Zeit kStille = 700 * kMs;
    static constexpr Zeit kStilleRuhig = 4500 * kMs;
    // Four and a half of an idle station's pulse intervals: as the interval
    // on a line of `stationen` stations, or the one last seen from it where
    // that is longer (it counts more stations than this one does).
    static constexpr Zeit RuhigeStille(std::size_t stationen, Zeit gesehen)
    {
        return std::max(kStilleRuhig, 9 * std::max(RuhigerPulsabstand(stationen), gesehen) / 2);
    }
    // Shorter than the sender's own kNetzRege, so that its last quick pulses
    // still count while the short silence applies.
    static constexpr Zeit kRege = 800 * kMs;
    // A noise source silent this long is let go, so that a class window
    // that was killed or cut off does not keep every other one off the line
    // until the library gives up on its writer (minutes: writers have no
    // lease of their own). A window that has made noise sends a sample at
    // least once a second while it is open (every 50 ms while its noise is
    // on); the samples are reliable, so loss alone does not silence it.
    static constexpr Zeit kStilleStoerung = 3000 * kMs;

    // The stations' slots are claimed in bus (a private record), which
    // outlives this object; eigene is this station's own id (0: none), which
    // no other writer may use.
    Netzstationen(Bus& bus, std::uint64_t eigene) : FBus(bus), FEigene(eigene) {}
    // The stations heard leave the line with it: their slots are freed.
    ~Netzstationen();
    Netzstationen(const Netzstationen&) = delete;
    Netzstationen& operator=(const Netzstationen&) = delete;

    // Any thread, before the sample is kept: the checks of the sample alone
    // (PruefeProbe without a sequence number), then whether its station id
    // is its writer's (Fremd: the writer has another id, or the id has
    // another writer or is this station's own; Voll: kNetzSchreiberMax
    // writers known). A sample that
    // passes binds an unbound id to an unbound writer. Counts the reason.
    Netzfehler Pruefe(const Netzprobe& probe, std::uint64_t schreiber);

    // The network thread: a sample Pruefe let through, with the library's
    // instance it belongs to and its arrival on this machine's clock. Its
    // sequence number, a slot for a station not heard yet (Voll: none free),
    // the clock mapping and the brake; what passes is entered into the
    // station's slot. A writer forgotten since Pruefe (Behalte) gives Fremd.
    // Counts the reason. The sample's instants are on its sender's unslewed
    // clock; ungeregelt is this machine's (UngeregeltMinusJetzt) at arrival.
    Netzfehler Nimm(const Netzprobe& probe, std::uint64_t schreiber, std::uint64_t instanz,
                    Zeit empfangen, Zeit ungeregelt = 0);

    // Any thread, in place of Pruefe and Nimm for a pulse (a sample on the
    // topic of pulses, whose changes count for nothing): whether it is
    // valid and its id its writer's, as Pruefe (the id has one writer of
    // pulses, as one of samples); what passes is kept, its arrival and send
    // instant (ungeregelt as for Nimm), for NimmPulse. Counts the reason.
    Netzfehler PruefePuls(const Netzprobe& probe, std::uint64_t schreiber, Zeit empfangen,
                          Zeit ungeregelt = 0);
    // The network thread: the pulses kept since the last call. A station
    // heard counts as heard at the pulse's arrival, its clock mapping takes
    // the pulse's instants; a station not heard yet gets a slot once its id
    // is bound to a writer of samples (a pulse alone makes no station).
    void NimmPulse();

    // The network thread. The library's instance is no longer alive (its
    // writer left or died): its station's slot is freed.
    void Vergiss(std::uint64_t instanz);
    // The network thread. Take a mark, then ask the library which writers
    // it has now and pass them to Behalte: every writer bound before the mark
    // and not among them is forgotten, with its id, and its station's slot
    // is freed.
    std::uint64_t Marke() const;
    void Behalte(const std::vector<std::uint64_t>& schreiber, std::uint64_t marke);
    // The network thread. Lets go of the stations not heard for kStille,
    // and of a noise source not heard for kStilleStoerung.
    void Raeume(Zeit nun);

    // Noise, from the one source a line has (a class window's). The same
    // as for a station, on a slot of its own that gets no origin: Pruefe-
    // Stoerung binds the first writer that sends a valid sample as the
    // line's noise source and refuses every other (Zweitquelle) until that
    // one is forgotten (VergissStoerung, BehalteStoerung, or Raeume after
    // kStilleStoerung of silence). NimmStoerung enters what passes into the
    // noise slot.
    Netzfehler PruefeStoerung(const Netzprobe& probe, std::uint64_t schreiber);
    Netzfehler NimmStoerung(const Netzprobe& probe, std::uint64_t schreiber, std::uint64_t instanz,
                            Zeit empfangen, Zeit ungeregelt = 0);
    void VergissStoerung(std::uint64_t instanz);
    void BehalteStoerung(const std::vector<std::uint64_t>& schreiber, std::uint64_t marke);

    // Any thread.
    std::array<std::uint64_t, kNetzfehlerArten> Verworfen() const;
    // Samples that came after the readers' horizon and were moved later,
    // whole, rather than dropped.
    std::uint64_t Verschoben() const { return FVerschoben.load(std::memory_order_relaxed); }
    std::map<int, std::string> Herkunft() const;
    // The network thread: the stations heard, this one not included.
    std::size_t Gehoert() const { return FStationen.size(); }
    // The slot of the noise heard, -1 while none is.
    int Stoerplatz() const { return FStoerplatz.load(); }
    // Any thread: the station noise at instant t (this record's clock) is
    // laid against, the one that last entered changes, while t lies within
    // kRege after its last one; none on an idle line. Its samples are all
    // entered with the offset of its last (a frame keeps its bits' spacing,
    // the next one its distance), so noise on its clock lands on every PC
    // where this one lays it against its frames.
    std::optional<Netzanker> AnkerBei(Zeit t) const;

private:
    struct Station
    {
        int platz = -1;
        std::uint64_t schreiber = 0;
        std::uint64_t instanz = 0;
        Zeit zuletzt = 0; // when it was last heard, on this clock
        // Its last change as mapped (before any move after the horizon), on
        // this clock, and how far its samples are moved later now.
        Flanke letzte{INT64_MIN, false};
        Zeit letzteFern = INT64_MIN; // that change's instant as sent
        Zeit verschub = 0;
        std::optional<std::uint32_t> folge; // none while heard by its pulses alone
        // Its last pulse as sent, and the interval between its last two.
        Zeit pulsGesendet = INT64_MIN;
        Zeit pulsAbstand = 0;
        // The offset its last changes were entered with, once there were
        // any (Netzanker).
        std::optional<Zeit> versatz;
        Uhrabgleich uhr;
        Flutbremse bremse;
    };
    struct Bindung
    {
        std::uint64_t station;
        std::uint64_t marke; // when it was bound
    };
    struct Puls
    {
        Zeit gesendet;
        Zeit empfangen; // on the unslewed clock
        Zeit ungeregelt;
        std::string herkunft;
    };

    Netzfehler Zaehle(Netzfehler grund);
    void LasseGehen(std::map<std::uint64_t, Station>::iterator it);
    void LasseStoerungGehen();
    // Takes the sample as the source's latest: its writer, instance,
    // sequence number and arrival.
    void Merke(Station& s, const Netzprobe& probe, std::uint64_t schreiber, std::uint64_t instanz,
               Zeit empfangen);
    // Takes the sample as the source's latest and maps its changes onto
    // this record's clock into FAbbild; false where the mapping refuses them.
    bool Bilde(Station& s, const Netzprobe& probe, std::uint64_t schreiber, std::uint64_t instanz,
               Zeit empfangen, Zeit ungeregelt);

    Bus& FBus;
    const std::uint64_t FEigene;
    std::array<std::atomic<std::uint64_t>, kNetzfehlerArten> FVerworfen{};
    std::atomic<std::uint64_t> FVerschoben{0};

    mutable std::mutex FBindungen;
    std::unordered_map<std::uint64_t, Bindung> FIdJeSchreiber;
    std::unordered_map<std::uint64_t, std::uint64_t> FSchreiberJeId;
    std::unordered_map<std::uint64_t, std::uint64_t> FPulsgeberJeId;
    std::uint64_t FMarke = 0;
    std::unordered_map<std::uint64_t, Puls> FPulse; // by station id, the last of each

    std::map<std::uint64_t, Station> FStationen; // the network thread's alone
    std::vector<Flanke> FAbbild;

    mutable std::mutex FHerkunftMutex;
    std::map<int, std::string> FHerkunft; // slot -> origin

    // The noise source: its writer (0: none bound, with FBindungen), and
    // the network thread's slot, mapping and brake for it.
    mutable std::mutex FAnkerMutex;
    Netzanker FAnker;
    Zeit FAnkerBis = INT64_MIN; // its last change, on this record's clock

    std::uint64_t FStoerSchreiber = 0;
    std::uint64_t FStoerMarke = 0;
    Station FStoerung;
    std::atomic<int> FStoerplatz{-1};
};

} // namespace station
