#include "uAufzeichnung.h"

#include "uAufzeichnung_intern.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <thread>

namespace station {

static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::int32_t>::is_always_lock_free);

Zeit jetzt()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t busGroesse()
{
    return sizeof(BusSpeicher);
}
std::size_t busBesitzerStelle(int slot)
{
    return offsetof(BusSpeicher, slot) + sizeof(SlotSpeicher) * static_cast<std::size_t>(slot) +
           offsetof(SlotSpeicher, pid);
}
std::size_t busKopfStelle(int slot)
{
    return offsetof(BusSpeicher, slot) + sizeof(SlotSpeicher) * static_cast<std::size_t>(slot) +
           offsetof(SlotSpeicher, kopf);
}
std::size_t busEintragStelle(int slot, std::uint64_t j)
{
    return offsetof(BusSpeicher, slot) + sizeof(SlotSpeicher) * static_cast<std::size_t>(slot) +
           offsetof(SlotSpeicher, ring) + sizeof(std::uint64_t) * (j & (kRing - 1));
}

// --- Sleeping words (each system's in uAufzeichnung_*.cpp) --------------------

std::uint32_t wortLaden(std::uint32_t& wort)
{
    return std::atomic_ref<std::uint32_t>(wort).load();
}

namespace {

inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long before a precise deadline the sleep ends and the spin begins.
constexpr Zeit kSpin = 150'000;

bool schlafeAufWort(std::uint32_t& wort, Zeit bis, const Halt& halt, bool genau, bool shared)
{
    for (;;) {
        const std::uint32_t stand = wortLaden(wort);
        if (halt && halt())
            return false;
        const Zeit nun = jetzt();
        if (bis <= nun)
            return true;
        const Zeit rest = bis - nun;
        if (!genau || rest > kSpin)
            wortSchlafe(wort, stand, genau ? bis - kSpin : bis, shared);
        else
            spinPause();
    }
}

// --- One slot's ring -------------------------------------------------------

inline Zeit zeitVon(std::uint64_t eintrag)
{
    return static_cast<Zeit>(eintrag >> 1);
}
inline bool pegelVon(std::uint64_t eintrag)
{
    return (eintrag & 1u) != 0;
}

// The latest instant that a reader takes from the shared memory now.
Zeit grenzeAb(Zeit nun)
{
    return plusSatt(nun, kVoraus);
}

// The entries of one slot that may be read, [von, bis). Another process of
// the same user may have written anything there: every instant read is held
// within [the slot's oldest entry kept, grenze], so no deadline made from it
// overflows or lies beyond a frame from now, and every search ends within
// the ring. In a record that stations wrote, nothing is changed by this.
struct Blick
{
    const SlotSpeicher* slot;
    std::uint64_t von;
    std::uint64_t bis;
    Zeit grenze;
    Zeit unten = 0;

    Blick(const SlotSpeicher& s, Zeit grenze_)
        : slot(&s), bis(std::atomic_ref<const std::uint64_t>(s.kopf).load()), grenze(grenze_)
    {
        von = bis > kRing - kRingRand ? bis - (kRing - kRingRand) : 0;
        if (bis > von)
            unten = std::min(zeitVon(eintrag(von)), grenze);
    }
    std::uint64_t eintrag(std::uint64_t j) const
    {
        return std::atomic_ref<const std::uint64_t>(slot->ring[j & (kRing - 1)]).load();
    }
    // The instant of an entry read from this slot, held within its bounds.
    Zeit halte(std::uint64_t e) const { return std::clamp(zeitVon(e), unten, grenze); }
    Zeit zeit(std::uint64_t j) const { return halte(eintrag(j)); }
    // The first index whose instant is later than t.
    std::uint64_t nach(Zeit t) const
    {
        std::uint64_t lo = von, hi = bis;
        while (lo < hi) {
            const std::uint64_t mitte = lo + (hi - lo) / 2;
            if (zeit(mitte) <= t)
                lo = mitte + 1;
            else
                hi = mitte;
        }
        return lo;
    }
    // The slot's level at t. Before the oldest entry kept, the level is the
    // opposite of that entry's: only changes are entered.
    bool pegelBei(Zeit t) const
    {
        const std::uint64_t j = nach(t);
        if (j > von)
            return pegelVon(eintrag(j - 1));
        if (j < bis && von > 0)
            return !pegelVon(eintrag(j));
        return false;
    }
    bool leer() const { return bis == 0; }
    bool letzterPegel() const { return bis > 0 && pegelVon(eintrag(bis - 1)); }
    Zeit letzteZeit() const { return bis > von ? zeit(bis - 1) : 0; }
};

// Whether a slot's readable entries are a record a station could have
// written: instants in order and not beyond grenze, levels alternating.
bool inOrdnung(const SlotSpeicher& s, Zeit grenze)
{
    const Blick blick(s, INT64_MAX);
    Zeit vorher = 0;
    for (std::uint64_t j = blick.von; j < blick.bis; ++j) {
        const std::uint64_t e = blick.eintrag(j);
        if (zeitVon(e) < vorher || zeitVon(e) > grenze ||
            (j > blick.von && pegelVon(e) == pegelVon(blick.eintrag(j - 1))))
            return false;
        vorher = zeitVon(e);
    }
    return true;
}

// Called by the one who holds a slot (claiming or freeing it): a slot whose
// record is out of order begins anew, empty and so off, so that garbage
// written into it is read no longer once it has been freed or claimed.
void ordne(SlotSpeicher& s, Zeit nun)
{
    if (!inOrdnung(s, grenzeAb(nun)))
        std::atomic_ref<std::uint64_t>(s.kopf).store(0);
}

std::uint32_t benutzt(const BusSpeicher* speicher)
{
    return std::min<std::uint32_t>(std::atomic_ref<const std::uint32_t>(speicher->benutzt).load(),
                                   kSlots);
}

// Tells sleeping readers that the record changed.
void meldeWechsel(BusSpeicher* speicher)
{
    std::atomic_ref<std::uint32_t>(speicher->wechsel).fetch_add(1);
    if (std::atomic_ref<std::uint32_t>(speicher->wartende).load() > 0)
        wortWecke(speicher->wechsel, true);
}

// Appends an entry; the caller is the slot's only writer. Returns whether
// one was entered, and the instant it was entered at in t.
bool trageEin(BusSpeicher* speicher, int slot, Zeit& t, bool pegel)
{
    SlotSpeicher& s = speicher->slot[slot];
    std::atomic_ref<std::uint64_t> kopf(s.kopf);
    std::uint64_t k = kopf.load();
    if (k > 0) {
        std::uint64_t letzter =
            std::atomic_ref<std::uint64_t>(s.ring[(k - 1) & (kRing - 1)]).load();
        if (zeitVon(letzter) > grenzeAb(jetzt())) {
            // Written by no station: the slot begins anew rather than carry
            // that instant on to every entry after it.
            kopf.store(0);
            k = 0;
            letzter = 0;
        }
        if (k > 0) {
            if (pegelVon(letzter) == pegel)
                return false;
            t = std::max(t, zeitVon(letzter));
        }
    }
    if (k == 0 && !pegel)
        return false;
    std::atomic_ref<std::uint64_t>(s.ring[k & (kRing - 1)])
        .store((static_cast<std::uint64_t>(t) << 1) | (pegel ? 1u : 0u));
    kopf.store(k + 1);
    meldeWechsel(speicher);
    return true;
}

// Ends a slot's record at ab: its entries later than ab are dropped and its
// level is off from ab on. Called by the slot's one writer as it frees the
// slot (its station left, died or was let go) or claims it, with ab no
// earlier than any reader's horizon: what is dropped was final for no one
// yet, the line is free at once, and the next station to take the slot
// enters its changes where it means them, not after the old owner's frame.
//
// Readers take no lock, and one may have read the count before the cut and
// the entries after it, or after the next owner's first entries. What it
// reads up to its horizon stays as it was, because of what a cut writes: it
// lowers the count to m, the index of the first entry later than ab, and
// writes at most one entry, an off at ab, at index m.
// - Every entry below m is left alone and lies at or before ab. Every entry
//   from m on, old or new, lies after that reader's horizon: the old ones
//   after ab, the cut's off at ab, which is no earlier than the horizon was
//   at the cut (later than when the reader took its horizon), and the next
//   owner's after its own horizon, later still. So a search for an instant
//   up to the reader's horizon ends at the same index whatever mix of old
//   and new entries it meets from m on.
// - An entry's level stays the same at every index: the off at m replaces
//   an off (levels alternate, and the one before it is on), and the next
//   owner's first change, an on, lands where an on was. Whatever mix a
//   reader meets, levels alternate.
// Beyond the horizon such a mix may be out of order; reads go there only
// for the next instant to wake at, and stop at the first entry past their
// end. A reader held up between reading the count and the entries for
// longer than the record's margin is not covered; the record assumes, for
// writers too, that no thread is held up that long.
// A ring keeps its readable entries only while the count falls by no more
// than kRingRand; a slot with more entries ahead than that was filled by no
// station, and it begins anew, empty.
void schneideAb(BusSpeicher* speicher, int slot, Zeit ab)
{
    SlotSpeicher& s = speicher->slot[slot];
    const Blick blick(s, INT64_MAX);
    const std::uint64_t m = blick.nach(ab);
    if (m == blick.bis) {
        // Nothing ahead: at most an off to enter.
        trageEin(speicher, slot, ab, false);
        return;
    }
    std::atomic_ref<std::uint64_t> kopf(s.kopf);
    if (m == 0 || blick.bis - m > kRingRand) {
        kopf.store(0);
        meldeWechsel(speicher);
        return;
    }
    if (pegelVon(blick.eintrag(m - 1))) {
        std::atomic_ref<std::uint64_t>(s.ring[m & (kRing - 1)])
            .store(static_cast<std::uint64_t>(ab) << 1);
        kopf.store(m + 1);
    } else {
        kopf.store(m);
    }
    meldeWechsel(speicher);
}

// Frees the slot when its owner is dead; only the one who wins the slot
// writes to it, so a late clear cannot hit a new owner's ring.
bool befreieWennTot(BusSpeicher* speicher, int i)
{
    SlotSpeicher& s = speicher->slot[i];
    std::atomic_ref<std::int32_t> pid(s.pid);
    std::int32_t besitzer = pid.load();
    if (besitzer <= 0 || !istTot(besitzer, std::atomic_ref<std::uint64_t>(s.startzeit).load()))
        return false;
    if (!pid.compare_exchange_strong(besitzer, -1))
        return false;
    const Zeit nun = jetzt();
    ordne(s, nun);
    schneideAb(speicher, i, nun);
    pid.store(0);
    return true;
}

} // namespace

bool schlafeBis(std::uint32_t& wort, Zeit bis, const Halt& halt, bool genau)
{
    return schlafeAufWort(wort, bis, halt, genau, false);
}

// --- The bus ---------------------------------------------------------------

// A new object gets this layout's head; an existing one must carry it (its
// creator may still be writing it). False for another layout.
bool kopfStimmt(BusSpeicher* s, bool neu)
{
    std::atomic_ref<std::uint32_t> magie(s->magie);
    if (neu) {
        std::atomic_ref<std::uint32_t>(s->version).store(kVersion);
        magie.store(kMagie);
        return true;
    }
    for (int i = 0; i < 1000 && magie.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return magie.load() == kMagie && std::atomic_ref<std::uint32_t>(s->version).load() == kVersion;
}

std::string mitName(std::string objekt, const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    if (name.empty())
        return objekt;
    objekt += '-';
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '_' || b == '-') {
            objekt += c;
        } else {
            objekt += '%';
            objekt += hex[b >> 4];
            objekt += hex[b & 0xF];
        }
    }
    return objekt;
}

std::string busObjektName(const std::string& name, unsigned uid)
{
    return mitName("/bitlauf-linie-" + std::to_string(uid), name);
}

Bus::Bus(BusSpeicher* speicher, int slot, Zeit verzug, bool privat)
    : FSpeicher(speicher), FSlot(slot), FVerzug(verzug), FPrivat(privat),
      FGeprueft(new std::atomic<Zeit>[kSlots])
{
    for (int i = 0; i < kSlots; ++i)
        FGeprueft[i].store(0);
}

int Bus::Oeffne(const std::string& name, std::unique_ptr<Bus>& bus)
{
    BusSpeicher* speicher = nullptr;
    if (const int fehler = bildeAb(busObjektName(name), speicher); fehler != 0)
        return fehler;
    for (std::uint32_t i = 0; i < benutzt(speicher); ++i)
        befreieWennTot(speicher, static_cast<int>(i));
    const std::uint64_t start = eigenerStart();
    const std::int32_t ich = eigenePid();
    for (int i = 0; i < kSlots; ++i) {
        std::int32_t frei = 0;
        std::atomic_ref<std::int32_t> pid(speicher->slot[i].pid);
        if (!pid.compare_exchange_strong(frei, -1))
            continue;
        std::atomic_ref<std::uint64_t>(speicher->slot[i].startzeit).store(start);
        // A slot is freed with its level off and nothing ahead; a crash
        // while freeing may have left it otherwise.
        const Zeit nun = jetzt();
        ordne(speicher->slot[i], nun);
        schneideAb(speicher, i, nun);
        pid.store(ich);
        std::atomic_ref<std::uint32_t> anzahl(speicher->benutzt);
        std::uint32_t bisher = anzahl.load();
        while (bisher < static_cast<std::uint32_t>(i + 1) &&
               !anzahl.compare_exchange_weak(bisher, static_cast<std::uint32_t>(i + 1))) {
        }
        bus.reset(new Bus(speicher, i, kVerzug, false));
        return 0;
    }
    gibFrei(speicher);
    return EBUSY;
}

int Bus::Hoere(const std::string& name, std::unique_ptr<Bus>& bus)
{
    BusSpeicher* speicher = nullptr;
    if (const int fehler = bildeAb(busObjektName(name), speicher); fehler != 0)
        return fehler;
    bus.reset(new Bus(speicher, -1, kVerzug, false));
    return 0;
}

Bus::~Bus()
{
    if (FSlot >= 0) {
        std::lock_guard<std::mutex> lock(FSchreiben);
        // What the station entered ahead (the rest of a frame) goes with it.
        schneideAb(FSpeicher, FSlot, jetzt());
        std::atomic_ref<std::int32_t>(FSpeicher->slot[FSlot].pid).store(0);
    }
    Wecke();
    if (FPrivat)
        std::free(FSpeicher);
    else
        gibFrei(FSpeicher);
}

int Bus::RaeumeTote()
{
    // A station on the line longer than this has its owner checked; a
    // frame's longest legal run at 10 bit/s is 2.1 s, so the check decides,
    // not the age.
    constexpr Zeit kAlter = 10 * kMs;
    constexpr Zeit kAbstand = 10 * kMs;
    const Zeit nun = jetzt();
    int befreit = 0;
    for (std::uint32_t i = 0; i < benutzt(FSpeicher); ++i) {
        const SlotSpeicher& s = FSpeicher->slot[i];
        if (static_cast<int>(i) == FSlot)
            continue;
        const Blick blick(s, grenzeAb(nun));
        // Also a slot with changes ahead (a frame being sent): a station
        // that died mid-frame leaves the rest of it, which is dropped.
        const bool voraus = blick.letzteZeit() > nun;
        if (!voraus && (!blick.letzterPegel() || nun - blick.letzteZeit() < kAlter))
            continue;
        if (nun - FGeprueft[i].load() < kAbstand)
            continue;
        FGeprueft[i].store(nun);
        if (befreieWennTot(FSpeicher, static_cast<int>(i)))
            ++befreit;
    }
    return befreit;
}

int Bus::Stationen() const
{
    int n = 0;
    for (std::uint32_t i = 0; i < benutzt(FSpeicher); ++i) {
        const SlotSpeicher& s = FSpeicher->slot[i];
        const std::int32_t besitzer = std::atomic_ref<const std::int32_t>(s.pid).load();
        if (besitzer == kFremd)
            ++n;
        else if (besitzer > 0 &&
                 (FPrivat || static_cast<int>(i) == FSlot ||
                  !istTot(besitzer, std::atomic_ref<const std::uint64_t>(s.startzeit).load())))
            ++n;
    }
    return n;
}

std::map<int, std::uint64_t> Bus::Besitzer() const
{
    std::map<int, std::uint64_t> aus;
    for (std::uint32_t i = 0; i < benutzt(FSpeicher); ++i) {
        const SlotSpeicher& s = FSpeicher->slot[i];
        const std::int32_t besitzer = std::atomic_ref<const std::int32_t>(s.pid).load();
        const std::uint64_t start = std::atomic_ref<const std::uint64_t>(s.startzeit).load();
        if (besitzer == kFremd)
            aus[static_cast<int>(i)] = 0;
        else if (besitzer > 0 &&
                 (FPrivat || static_cast<int>(i) == FSlot || !istTot(besitzer, start)))
            // A process id takes 22 bits at most on Linux, far fewer
            // elsewhere; the start tells a reused id apart.
            aus[static_cast<int>(i)] = (start << 22) ^ static_cast<std::uint32_t>(besitzer);
    }
    return aus;
}

std::unique_ptr<Bus> Bus::Privat(Zeit verzug)
{
    // Zeroed: every slot free and empty.
    auto* speicher = static_cast<BusSpeicher*>(std::calloc(1, sizeof(BusSpeicher)));
    if (speicher == nullptr)
        throw std::bad_alloc();
    speicher->magie = kMagie;
    speicher->version = kVersion;
    // The own slot's owner is this process (no one frees it as dead); the
    // remote slots' owner is kFremd, which no owner check looks at.
    speicher->slot[0].pid = eigenePid();
    speicher->benutzt = 1;
    return std::unique_ptr<Bus>(new Bus(speicher, 0, verzug, true));
}

void Bus::Setze(Zeit t, bool pegel)
{
    if (FSlot < 0)
        return;
    std::lock_guard<std::mutex> lock(FSchreiben);
    if (trageEin(FSpeicher, FSlot, t, pegel)) {
        if (Ausgang* ausgang = FAusgang.load())
            ausgang->Eingetragen(t, pegel);
    }
}

void Bus::SetzeAusgang(Ausgang* ausgang)
{
    std::lock_guard<std::mutex> lock(FSchreiben);
    FAusgang.store(ausgang);
}

void Bus::RahmenEingetragen(std::int32_t baud)
{
    std::lock_guard<std::mutex> lock(FSchreiben);
    if (Ausgang* ausgang = FAusgang.load())
        ausgang->Abgeschlossen(baud);
}

int Bus::BelegeFremd()
{
    if (!FPrivat)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        std::int32_t frei = 0;
        if (!std::atomic_ref<std::int32_t>(FSpeicher->slot[i].pid)
                 .compare_exchange_strong(frei, kFremd))
            continue;
        std::atomic_ref<std::uint32_t> anzahl(FSpeicher->benutzt);
        if (anzahl.load() < static_cast<std::uint32_t>(i + 1))
            anzahl.store(static_cast<std::uint32_t>(i + 1));
        return i;
    }
    return -1;
}

void Bus::SetzeFremd(int platz, Zeit t, bool pegel)
{
    if (FPrivat && platz != FSlot && platz >= 0 && platz < kSlots)
        trageEin(FSpeicher, platz, t, pegel);
}

void Bus::GibFremdFrei(int platz, Zeit t)
{
    if (!FPrivat || platz == FSlot || platz < 0 || platz >= kSlots)
        return;
    schneideAb(FSpeicher, platz, t);
    std::atomic_ref<std::int32_t>(FSpeicher->slot[platz].pid).store(0);
}

bool Bus::PegelBei(Zeit t) const
{
    const Zeit grenze = grenzeAb(jetzt());
    for (std::uint32_t i = 0; i < benutzt(FSpeicher); ++i)
        if (Blick(FSpeicher->slot[i], grenze).pegelBei(t))
            return true;
    return false;
}

Zeit Bus::ErstesEin(Zeit ab, Zeit bis) const
{
    if (bis < ab)
        return -1;
    if (PegelBei(ab))
        return ab;
    const Zeit grenze = grenzeAb(jetzt());
    Zeit erstes = -1;
    for (std::uint32_t i = 0; i < benutzt(FSpeicher); ++i) {
        const Blick blick(FSpeicher->slot[i], grenze);
        for (std::uint64_t j = blick.nach(ab); j < blick.bis; ++j) {
            const std::uint64_t e = blick.eintrag(j);
            // Never before ab, whatever the slot holds: a reader goes on.
            const Zeit t = std::max(blick.halte(e), ab);
            if (t > bis || (erstes >= 0 && t >= erstes))
                break;
            if (pegelVon(e)) {
                erstes = t;
                break;
            }
        }
    }
    return erstes;
}

bool Bus::Verlauf(Zeit seit, Zeit bis, std::vector<Flanke>& aus,
                  std::vector<Platzflanke>* plaetze) const
{
    struct Wechsel
    {
        Zeit zeit;
        bool pegel;
    };
    // A local, not a thread-local scratch vector: with MinGW-w64's emulated
    // thread-local storage a thread's variables are freed before their
    // destructors run, so a thread-local vector is freed twice when the
    // thread ends and the heap is corrupted.
    std::vector<Wechsel> wechsel;
    const std::size_t schon = plaetze != nullptr ? plaetze->size() : 0;
    const Zeit grenze = grenzeAb(jetzt());
    int ein = 0;
    for (std::uint32_t i = 0; i < benutzt(FSpeicher); ++i) {
        const Blick blick(FSpeicher->slot[i], grenze);
        if (blick.leer())
            continue;
        const bool an = blick.pegelBei(seit);
        if (an)
            ++ein;
        const std::size_t erster = wechsel.size();
        for (std::uint64_t j = blick.nach(seit); j < blick.bis; ++j) {
            const std::uint64_t e = blick.eintrag(j);
            const Zeit t = blick.halte(e);
            if (t > bis)
                break;
            // Out of order only where no station wrote: left out.
            if (t > seit)
                wechsel.push_back({t, pegelVon(e)});
        }
        if (plaetze != nullptr) {
            const int platz = static_cast<int>(i);
            plaetze->push_back({seit, platz, an});
            for (std::size_t k = erster; k < wechsel.size(); ++k)
                plaetze->push_back({wechsel[k].zeit, platz, wechsel[k].pegel});
        }
    }
    if (plaetze != nullptr)
        std::stable_sort(
            plaetze->begin() + static_cast<std::ptrdiff_t>(schon), plaetze->end(),
            [](const Platzflanke& a, const Platzflanke& b) { return a.zeit < b.zeit; });
    std::stable_sort(wechsel.begin(), wechsel.end(),
                     [](const Wechsel& a, const Wechsel& b) { return a.zeit < b.zeit; });
    const bool anfang = ein > 0;
    bool pegel = anfang;
    for (std::size_t k = 0; k < wechsel.size(); ++k) {
        ein += wechsel[k].pegel ? 1 : -1;
        // Changes at one instant count together.
        if (k + 1 < wechsel.size() && wechsel[k + 1].zeit == wechsel[k].zeit)
            continue;
        const bool neu = ein > 0;
        if (neu != pegel) {
            aus.push_back({wechsel[k].zeit, neu});
            pegel = neu;
        }
    }
    return anfang;
}

bool Bus::Abweichung(bool pegel, Zeit von, Zeit bis) const
{
    if (bis <= von)
        return false;
    if (!pegel)
        return ErstesEin(von, bis - 1) >= 0;
    std::vector<Flanke> flanken; // not thread-local, as in Verlauf
    if (!Verlauf(von, bis - 1, flanken))
        return true;
    return !flanken.empty();
}

Zeit Bus::NaechsteAenderung(Zeit nach) const
{
    const Zeit grenze = grenzeAb(jetzt());
    Zeit naechste = -1;
    for (std::uint32_t i = 0; i < benutzt(FSpeicher); ++i) {
        const Blick blick(FSpeicher->slot[i], grenze);
        const std::uint64_t j = blick.nach(nach);
        if (j < blick.bis) {
            const Zeit t = blick.zeit(j);
            if (t > nach && (naechste < 0 || t < naechste))
                naechste = t;
        }
    }
    return naechste;
}

Zeit Bus::Aeltestes() const
{
    const Zeit nun = jetzt();
    const Zeit grenze = grenzeAb(nun);
    Zeit aeltestes = 0;
    for (std::uint32_t i = 0; i < benutzt(FSpeicher); ++i) {
        const Blick blick(FSpeicher->slot[i], grenze);
        // A ring whose oldest entry is still to come was written by no
        // station (one enters at most a frame ahead): it moves no reader on.
        if (blick.von > 0 && blick.unten <= nun)
            aeltestes = std::max(aeltestes, blick.unten);
    }
    return aeltestes;
}

void Bus::WarteAufWechsel(Zeit hoechstens, const std::function<bool()>& stillBis, const Halt& halt)
{
    std::atomic_ref<std::uint32_t> wartende(FSpeicher->wartende);
    wartende.fetch_add(1);
    const std::uint32_t stand = wortLaden(FSpeicher->wechsel);
    // Looked at after the word was read: an entry made since then has
    // changed the word, and the sleep returns at once.
    if (!(halt && halt()) && stillBis())
        wortSchlafe(FSpeicher->wechsel, stand, plusSatt(jetzt(), hoechstens), true);
    wartende.fetch_sub(1);
}

bool Bus::SchlafeBis(Zeit bis, const Halt& halt)
{
    return schlafeAufWort(FSpeicher->weck, bis, halt, false, true);
}

void Bus::Wecke()
{
    wortWecke(FSpeicher->weck, true);
    wortWecke(FSpeicher->wechsel, true);
}

} // namespace station
