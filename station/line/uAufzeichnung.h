#pragma once
// The time record of a bus line.
//
// Every station on a virtual bus owns one slot in shared memory. A slot keeps
// the station's level changes with their instants on the machine's monotonic
// clock, which all processes share, in a ring that only that station writes.
// The line's level at an instant is the wired-OR of all slots' levels then.
//
// Readers look only at the past up to their horizon, the record's margin
// (Verzug) behind real time: a writer that was held up for less than that has
// entered its change before anyone reads that instant, so what a reader sees
// does not depend on how the threads of the machine were scheduled.
// Everything in the shared memory is accessed atomically; nothing in it is
// locked, so a station that dies leaves nothing held but its level and what
// it entered ahead, which readers clear (RaeumeTote). A slot that is freed
// keeps nothing beyond the freeing instant: the line is free at once, and
// the next station to take the slot starts clean.
//
// A network bus keeps the same record in this process's memory alone: slot 0
// is the station's own, every other station heard over the network gets a
// slot that the network unit writes (its instants mapped onto this clock),
// and the own slot's changes go out through an Ausgang. Its margin is larger,
// as a remote change has to travel before it is entered.

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace station {

// Nanoseconds on the machine's monotonic clock (CLOCK_MONOTONIC), the same
// timeline in every process.
using Zeit = std::int64_t;

// The whole line's level from `zeit` on.
struct Flanke
{
    Zeit zeit;
    bool pegel;
};

// One station slot's own level from `zeit` on.
struct Platzflanke
{
    Zeit zeit;
    int platz;
    bool pegel;
};

Zeit jetzt();

constexpr Zeit kMs = 1'000'000;
// How far readers of a virtual bus stay behind real time. Chosen by
// measurement: on two cores loaded by busy loops and builds, a sleeping
// sender woke within a few milliseconds as a rule and within some 25 ms at
// worst; 100 ms leaves room for slower builds (sanitizers) and is not
// noticeable on screen.
constexpr Zeit kVerzug = 100 * kMs;
// A writer later than this (half a record's margin) moves its schedule on
// rather than write into the past that readers may already have read.
constexpr Zeit spaetAb(Zeit verzug)
{
    return verzug / 2;
}
// The furthest ahead of real time a station enters a change: a sender enters
// a whole frame when it begins, 24 bit times at the slowest rate it accepts
// (1 bit/s). Instants read from the shared memory are held below now plus
// this, whoever wrote them.
constexpr Zeit kVoraus = 24'000 * kMs;

// a + b, held at the ends of the range instead of overflowing: deadlines
// are sums of instants that may come from another process.
inline Zeit plusSatt(Zeit a, Zeit b)
{
    Zeit summe = 0;
    if (__builtin_add_overflow(a, b, &summe))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return summe;
}

// A wait's stop condition: checked before and after every sleep. The one who
// sets it wakes the wait through the line's Wecke().
using Halt = std::function<bool()>;

// The shared-memory object name of a bus of the user uid (this process's
// effective user unless given): "/bitlauf-linie-UID" for the default bus
// (empty name), "/bitlauf-linie-UID-" plus the name for others, every
// character outside [A-Za-z0-9_-] written as %XX so no name leaves /dev/shm.
// A bus belongs to its user: another user's stations never share it. On
// Windows the name is "Local\bitlauf-linie-" plus the user's SID, in the
// session's namespace, with the same ending for named buses.
std::string busObjektName(const std::string& name);
std::string busObjektName(const std::string& name, unsigned uid);
// Removes a bus's shared memory (tests; stations keep what they have mapped).
void entferneBus(const std::string& name);
// Removes every bus of this user whose name begins with praefix, which holds
// only characters that names keep as they are (tests and benchmarks).
void entferneBusse(const std::string& praefix);

// The object's layout, for tests and the fuzz target, which write into it as
// another process could: its size, and the byte offsets of a slot's owner
// (32-bit process id), its entry count (64 bits) and its entry j (64 bits:
// the instant in ns shifted left by one, or'ed with the level).
std::size_t busGroesse();
std::size_t busBesitzerStelle(int slot);
std::size_t busKopfStelle(int slot);
std::size_t busEintragStelle(int slot, std::uint64_t j);

// Bus::Oeffne's refusals besides errno values.
// The object belongs to another user, or others may read or write it.
constexpr int kBusFremd = -1;
// The object holds another layout (another version or another program).
constexpr int kBusAnderesFormat = -2;

// A word that threads, also of other processes, sleep on and wake.
// Linux: a futex. Windows: WaitOnAddress within the process, a named
// semaphore beside a word of a bus's shared memory. Elsewhere short sleeps
// stand in.
std::uint32_t wortLaden(std::uint32_t& wort);
// Sleeps while wort holds stand, until bis (an instant) or a wake; shared:
// the word lies in memory that other processes map.
void wortSchlafe(std::uint32_t& wort, std::uint32_t stand, Zeit bis, bool shared);
// Changes the word and wakes all sleepers.
void wortWecke(std::uint32_t& wort, bool shared);

// Sleeps until the instant bis or until halt() holds, woken early through
// wort (wortWecke). genau: the last stretch is spun for sub-millisecond
// precision. Returns false when halted.
bool schlafeBis(std::uint32_t& wort, Zeit bis, const Halt& halt, bool genau);

struct BusSpeicher;

// Where a network bus sends its own slot's changes. Called on the thread
// that enters them.
class Ausgang
{
public:
    virtual ~Ausgang() = default;
    // A change entered into the own slot, with the instant it was entered at.
    virtual void Eingetragen(Zeit t, bool pegel) = 0;
    // The changes entered since the last call belong together (a frame at
    // rate baud): they may go out now, as one.
    virtual void Abgeschlossen(std::int32_t baud) = 0;
};

// One station's view of a virtual bus: the mapping, its own slot, and the
// reads of the whole line. The reads may be called from any thread; Setze
// is serialised within the process.
class Bus
{
public:
    // Opens the named bus ("" the user's default), creating it when needed
    // (only this user may read or write it), and claims a free slot; slots
    // of dead stations are freed first. Returns 0, an errno value,
    // kBusFremd or kBusAnderesFormat; a refused object is not joined.
    static int Oeffne(const std::string& name, std::unique_ptr<Bus>& bus);
    // Joins the named bus as a listener: the same, but no slot is claimed,
    // so no station counts it and nothing it does reaches the line (Setze
    // enters nothing); Slot() is -1.
    static int Hoere(const std::string& name, std::unique_ptr<Bus>& bus);
    // A record in this process's memory alone, with readers' margin verzug:
    // the own slot is 0, the others are claimed and written through the
    // Fremd… calls (a network bus).
    static std::unique_ptr<Bus> Privat(Zeit verzug);
    // Drops what the station entered ahead of now (the rest of a frame),
    // leaves the line off and frees the slot.
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Enters this station's level from instant t on. A level equal to the
    // last one enters nothing; an instant before the last entry is moved up
    // to it, so the slot's instants never go back.
    void Setze(Zeit t, bool pegel);
    // Where the own slot's changes go from now on (null: nowhere). The
    // ausgang outlives every Setze and RahmenEingetragen made while it is set.
    void SetzeAusgang(Ausgang* ausgang);
    // The changes entered since the last call are a frame at rate baud.
    void RahmenEingetragen(std::int32_t baud);

    // A private record's slots of remote stations, written by one thread:
    // claims a free one (-1 when all are taken), enters its level like Setze,
    // and frees it: its level off from t on and its entries after t dropped.
    // A t at or after the readers' horizon leaves what they read as it was.
    int BelegeFremd();
    void SetzeFremd(int platz, Zeit t, bool pegel);
    void GibFremdFrei(int platz, Zeit t);

    // How far readers stay behind real time.
    Zeit Verzug() const { return FVerzug; }
    // The instant up to which the record is final for readers.
    Zeit Horizont() const { return jetzt() - FVerzug; }
    // The whole line's level at t (as entered so far).
    bool PegelBei(Zeit t) const;
    // The first instant in [ab, bis] at which the line is on, or -1. A line
    // that is on at ab gives ab.
    Zeit ErstesEin(Zeit ab, Zeit bis) const;
    // Whether the line was anything but pegel somewhere in [von, bis).
    bool Abweichung(bool pegel, Zeit von, Zeit bis) const;
    // The line's level at seit and its changes in (seit, bis], in time order.
    // With plaetze, also every slot's own: for each slot that has ever
    // driven the line its level at seit as an entry at seit, then its changes
    // in (seit, bis], in time order.
    bool Verlauf(Zeit seit, Zeit bis, std::vector<Flanke>& aus,
                 std::vector<Platzflanke>* plaetze = nullptr) const;
    // The earliest entry of any slot later than nach, or -1.
    Zeit NaechsteAenderung(Zeit nach) const;
    // The earliest instant from which every slot's ring is still complete.
    Zeit Aeltestes() const;

    // Frees the slots of stations that died while driving the line on or
    // with changes entered ahead of now (their process is gone or a zombie,
    // or its id now belongs to another process), dropping those changes.
    // Cheap while nothing is held on or ahead; checks such a slot's owner at
    // most every few milliseconds. Returns how many slots it freed.
    int RaeumeTote();
    // Stations on the line now, this one included: the slots with an owner
    // that lives (asks the system about each other process's slot).
    int Stationen() const;
    // Who holds each slot now: for each slot with an owner that lives (as
    // Stationen counts them), a key that tells that owner from any other
    // process that held the slot before or after it (its process id and
    // start); remote stations' slots of a private record have 0.
    std::map<int, std::uint64_t> Besitzer() const;

    // The waits of a receiver, both also ended by Wecke: while still() holds
    // (looked at once the wait is announced), until something is entered on
    // the line or hoechstens has passed; and until the instant bis.
    void WarteAufWechsel(Zeit hoechstens, const std::function<bool()>& still, const Halt& halt);
    bool SchlafeBis(Zeit bis, const Halt& halt);
    // Cuts every wait on this bus short, in every process.
    void Wecke();

    int Slot() const { return FSlot; }

private:
    Bus(BusSpeicher* speicher, int slot, Zeit verzug, bool privat);

    BusSpeicher* FSpeicher;
    int FSlot;
    Zeit FVerzug;
    bool FPrivat;
    std::atomic<Ausgang*> FAusgang{nullptr};
    std::mutex FSchreiben;
    std::unique_ptr<std::atomic<Zeit>[]> FGeprueft; // last owner check per slot
};

} // namespace station
