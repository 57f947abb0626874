#include "uAufzeichnung.h"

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

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#endif

namespace station {

constexpr int kSlots = 64;
// A power of two. Changes only are entered, so at 1000 bit/s a slot fills at
// most 1000 entries a second: eight seconds of record.
constexpr std::uint64_t kRing = 8192;
// Entries within this distance of being overwritten are not read.
constexpr std::uint64_t kRingRand = 256;
// The owner of a private record's slot that a remote station writes.
constexpr std::int32_t kFremd = -2;

// An entry: (instant << 1) | level.
struct SlotSpeicher
{
    std::int32_t pid; // owner; 0 free, -1 being claimed or freed, kFremd remote
    std::int32_t reserve;
    std::uint64_t startzeit; // owner process's start, to tell a reused id
    std::uint64_t kopf;      // entries written so far
    std::uint64_t ring[kRing];
};

// What the head of the object says of its layout. The creator writes the
// version, then the magic number; a station that finds other values joins
// no bus there.
constexpr std::uint32_t kMagie = 0x6E694C42; // "BLin"
constexpr std::uint32_t kVersion = 2;

struct BusSpeicher
{
    std::uint32_t magie;
    std::uint32_t version;
    std::uint32_t wechsel;  // bumped after every entry; idle readers sleep on it
    std::uint32_t wartende; // readers sleeping on wechsel
    std::uint32_t weck;     // bumped to cut every wait short
    std::uint32_t benutzt;  // 1 + the highest slot ever claimed
    std::uint32_t reserve;
    SlotSpeicher slot[kSlots];
#ifdef _WIN32
    // Sleepers on wechsel and on weck, of all processes: a wake releases the
    // word's named semaphore once for each (see wortSchlafe).
    std::uint32_t schlaefer[2];
#endif
};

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

// --- Sleeping words --------------------------------------------------------

#ifdef _WIN32
namespace {

// Windows waits count whole milliseconds: rounded to the nearest, the
// callers loop until their instant.
DWORD wartezeit(Zeit rest)
{
    return static_cast<DWORD>(std::min<Zeit>((rest + kMs / 2) / kMs, INFINITE - 1));
}

// WaitOnAddress wakes only within one process. A word in shared memory has a
// named semaphore beside it instead, and a count of its sleepers in the
// shared memory; a wake releases the semaphore once for each sleeper. A
// sleeper that timed out may leave a release behind: the next sleeper then
// wakes once for nothing and looks at the word again. A word that no mapping
// registered here is in this process's memory alone (a private record's),
// where WaitOnAddress serves, shared or not.
struct GeteiltesWort
{
    const std::uint32_t* wort;
    std::uint32_t* schlaefer;
    HANDLE semaphor;
};

std::mutex gWorteMutex;
std::vector<GeteiltesWort> gWorte;

bool findeWort(const std::uint32_t& wort, GeteiltesWort& aus)
{
    std::lock_guard<std::mutex> lock(gWorteMutex);
    for (const GeteiltesWort& w : gWorte) {
        if (w.wort == &wort) {
            aus = w;
            return true;
        }
    }
    return false;
}

// At most this many releases at once: a count that a dead process left
// raised, or garbage, costs a few wakes for nothing, never a flood.
constexpr LONG kHoechstensFreigaben = 256;
constexpr LONG kSemaphorGrenze = 4096;

} // namespace
#endif

std::uint32_t wortLaden(std::uint32_t& wort)
{
    return std::atomic_ref<std::uint32_t>(wort).load();
}

void wortSchlafe(std::uint32_t& wort, std::uint32_t stand, Zeit bis, bool shared)
{
    const Zeit nun = jetzt();
    if (bis <= nun)
        return;
    const Zeit rest = bis - nun;
#ifdef __linux__
    timespec dauer{static_cast<time_t>(rest / 1'000'000'000),
                   static_cast<long>(rest % 1'000'000'000)};
    syscall(SYS_futex, &wort, shared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE, stand, &dauer, nullptr, 0);
#elif defined(_WIN32)
    GeteiltesWort geteilt{};
    if (!shared || !findeWort(wort, geteilt)) {
        // In this process's memory alone (a private record's words too).
        WaitOnAddress(&wort, &stand, sizeof wort, wartezeit(rest));
    } else {
        std::atomic_ref<std::uint32_t> schlaefer(*geteilt.schlaefer);
        schlaefer.fetch_add(1);
        // Counted before this look: a wake after it releases for this sleeper.
        if (wortLaden(wort) == stand)
            WaitForSingleObject(geteilt.semaphor, wartezeit(rest));
        schlaefer.fetch_sub(1);
    }
#else
    (void)shared;
    if (wortLaden(wort) == stand)
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<Zeit>(rest, kMs)));
#endif
}

void wortWecke(std::uint32_t& wort, bool shared)
{
    std::atomic_ref<std::uint32_t>(wort).fetch_add(1);
#ifdef __linux__
    syscall(SYS_futex, &wort, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
            0);
#elif defined(_WIN32)
    GeteiltesWort geteilt{};
    if (!shared || !findeWort(wort, geteilt)) {
        WakeByAddressAll(&wort);
    } else {
        const std::uint32_t n = std::atomic_ref<std::uint32_t>(*geteilt.schlaefer).load();
        if (n > 0)
            ReleaseSemaphore(geteilt.semaphor,
                             static_cast<LONG>(std::min<std::uint32_t>(n, kHoechstensFreigaben)),
                             nullptr);
    }
#else
    (void)shared;
#endif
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
    std::atomic_ref<std::uint32_t>(speicher->wechsel).fetch_add(1);
    if (std::atomic_ref<std::uint32_t>(speicher->wartende).load() > 0)
        wortWecke(speicher->wechsel, true);
    return true;
}

void trageEinJetzt(BusSpeicher* speicher, int slot, bool pegel)
{
    Zeit t = jetzt();
    trageEin(speicher, slot, t, pegel);
}

#ifndef _WIN32

// The start of a process in clock ticks since boot, and whether it still
// runs (a zombie does not); 0 when there is no such process.
std::uint64_t prozessStart(std::int32_t pid, bool& laeuft)
{
    laeuft = false;
    char pfad[64];
    std::snprintf(pfad, sizeof pfad, "/proc/%d/stat", static_cast<int>(pid));
    FILE* datei = std::fopen(pfad, "re");
    if (datei == nullptr)
        return 0;
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, datei);
    std::fclose(datei);
    text[n] = '\0';
    // The command name may hold blanks and parentheses: fields count from
    // the last ')'.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr)
        return 0;
    ++p;
    char zustand = '?';
    std::uint64_t start = 0;
    // Field 3 is the state, field 22 the start time.
    int feld = 2;
    while (*p != '\0' && feld < 22) {
        while (*p == ' ')
            ++p;
        ++feld;
        if (feld == 3)
            zustand = *p;
        if (feld == 22)
            start = std::strtoull(p, nullptr, 10);
        while (*p != '\0' && *p != ' ')
            ++p;
    }
    laeuft = zustand != 'Z' && zustand != 'X' && zustand != 'x';
    return start;
}

bool istTot(std::int32_t pid, std::uint64_t startzeit)
{
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    bool laeuft = false;
    const std::uint64_t start = prozessStart(pid, laeuft);
    if (start == 0)
        return kill(pid, 0) != 0 && errno == ESRCH;
    return !laeuft || (startzeit != 0 && start != startzeit);
}

std::int32_t eigenePid()
{
    return getpid();
}

std::uint64_t eigenerStart()
{
    bool laeuft = false;
    return prozessStart(getpid(), laeuft);
}

#else

std::uint64_t dateizeit(const FILETIME& zeit)
{
    return (static_cast<std::uint64_t>(zeit.dwHighDateTime) << 32) | zeit.dwLowDateTime;
}

// A station is known by its process id and its process's creation time, so
// an id that Windows handed on to another process is told apart.
std::int32_t eigenePid()
{
    return static_cast<std::int32_t>(GetCurrentProcessId());
}

std::uint64_t eigenerStart()
{
    FILETIME start{}, ende{}, kern{}, nutzer{};
    if (GetProcessTimes(GetCurrentProcess(), &start, &ende, &kern, &nutzer) == 0)
        return 0;
    return dateizeit(start);
}

bool istTot(std::int32_t pid, std::uint64_t startzeit)
{
    HANDLE prozess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                 static_cast<DWORD>(pid));
    // No such process; one that may not be looked at exists.
    if (prozess == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    FILETIME start{}, ende{}, kern{}, nutzer{};
    const bool zeiten = GetProcessTimes(prozess, &start, &ende, &kern, &nutzer) != 0;
    // An ended process whose handle someone still holds is dead all the same.
    const bool beendet = WaitForSingleObject(prozess, 0) == WAIT_OBJECT_0;
    CloseHandle(prozess);
    return beendet || (zeiten && startzeit != 0 && dateizeit(start) != startzeit);
}

#endif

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
    ordne(s, jetzt());
    trageEinJetzt(speicher, i, false);
    pid.store(0);
    return true;
}

#ifdef _WIN32

// The user this process runs as, as a SID and as its text "S-1-5-…".
struct Nutzer
{
    std::vector<unsigned char> sid;
    std::string text;
};

const Nutzer& nutzer()
{
    static const Nutzer n = [] {
        Nutzer ich;
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0)
            return ich;
        DWORD laenge = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &laenge);
        std::vector<unsigned char> puffer(laenge);
        if (laenge > 0 &&
            GetTokenInformation(token, TokenUser, puffer.data(), laenge, &laenge) != 0) {
            PSID sid = reinterpret_cast<TOKEN_USER*>(puffer.data())->User.Sid;
            const auto* anfang = static_cast<const unsigned char*>(sid);
            ich.sid.assign(anfang, anfang + GetLengthSid(sid));
            char* text = nullptr;
            if (ConvertSidToStringSidA(sid, &text) != 0) {
                ich.text = text;
                LocalFree(text);
            }
        }
        CloseHandle(token);
        return ich;
    }();
    return n;
}

// Objects that this user alone may use, owned by this user (also when the
// process runs elevated, where the default owner is the administrators'
// group).
struct Sicherheit
{
    SECURITY_ATTRIBUTES attribute{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    bool gueltig = false;
};

const Sicherheit& sicherheit()
{
    static const Sicherheit s = [] {
        Sicherheit neu;
        const std::string& sid = nutzer().text;
        if (sid.empty())
            return neu;
        const std::string sddl = "O:" + sid + "D:P(A;;GA;;;" + sid + ")";
        PSECURITY_DESCRIPTOR beschreibung = nullptr;
        // Kept for the process's lifetime.
        if (ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                 &beschreibung, nullptr) != 0) {
            neu.attribute.lpSecurityDescriptor = beschreibung;
            neu.gueltig = true;
        }
        return neu;
    }();
    return s;
}

// Whether an object someone else created is this user's and for no one
// else: owned by this user, and every entry that grants access grants it to
// this user alone.
bool nurEigen(HANDLE objekt)
{
    PSID besitzer = nullptr;
    PACL liste = nullptr;
    PSECURITY_DESCRIPTOR beschreibung = nullptr;
    if (GetSecurityInfo(objekt, SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &besitzer, nullptr,
                        &liste, nullptr, &beschreibung) != ERROR_SUCCESS)
        return false;
    PSID ich = const_cast<unsigned char*>(nutzer().sid.data());
    // No list at all grants everyone everything.
    bool eigen = besitzer != nullptr && liste != nullptr && EqualSid(besitzer, ich) != 0;
    for (DWORD i = 0; eigen && i < liste->AceCount; ++i) {
        void* eintrag = nullptr;
        if (GetAce(liste, i, &eintrag) == 0) {
            eigen = false;
            break;
        }
        const auto* kopf = static_cast<const ACE_HEADER*>(eintrag);
        if (kopf->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        eigen = kopf->AceType == ACCESS_ALLOWED_ACE_TYPE &&
                EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(eintrag)->SidStart, ich) != 0;
    }
    LocalFree(beschreibung);
    return eigen;
}

#endif

} // namespace

bool schlafeBis(std::uint32_t& wort, Zeit bis, const Halt& halt, bool genau)
{
    return schlafeAufWort(wort, bis, halt, genau, false);
}

// --- The bus ---------------------------------------------------------------

namespace {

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

} // namespace

std::string busObjektName(const std::string& name)
{
#ifdef _WIN32
    // The session's namespace; the user's SID keeps users apart that share
    // a session.
    return mitName("Local\\bitlauf-linie-" + nutzer().text, name);
#else
    return busObjektName(name, geteuid());
#endif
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

#ifdef _WIN32

namespace {

// The kernel objects behind one mapped view of a bus, released with it.
struct Kern
{
    BusSpeicher* speicher;
    HANDLE abbild;
    HANDLE wecker[2]; // the semaphores of wechsel and weck
};

std::vector<Kern> gKerne; // guarded by gWorteMutex

std::wstring breit(const std::string& text)
{
    // Object names hold only ASCII: busObjektName escapes everything else.
    return std::wstring(text.begin(), text.end());
}

// A named object of this user's (created for this user alone when there is
// none yet): 0, or a refusal (kBusFremd, a Windows error code).
template <typename Erzeuge> int eigenesObjekt(Erzeuge erzeuge, HANDLE& objekt, bool& neu)
{
    const Sicherheit& s = sicherheit();
    if (!s.gueltig)
        return static_cast<int>(ERROR_INVALID_SECURITY_DESCR);
    objekt = erzeuge(const_cast<SECURITY_ATTRIBUTES*>(&s.attribute));
    if (objekt == nullptr) {
        const DWORD fehler = GetLastError();
        return fehler == ERROR_ACCESS_DENIED ? kBusFremd : static_cast<int>(fehler);
    }
    neu = GetLastError() != ERROR_ALREADY_EXISTS;
    // What is in it steers this station's waits: only this user's object,
    // and only while no one else may use it.
    if (!neu && !nurEigen(objekt)) {
        CloseHandle(objekt);
        objekt = nullptr;
        return kBusFremd;
    }
    return 0;
}

// Opens the named mapping and its two semaphores, creating them for this
// user alone when there are none yet, and maps the mapping once its creator
// has written its head. Returns 0 or a refusal.
int bildeAb(const std::string& objekt, BusSpeicher*& speicher)
{
    Kern kern{nullptr, nullptr, {nullptr, nullptr}};
    const auto fehler = [&kern](int code) {
        if (kern.speicher != nullptr)
            UnmapViewOfFile(kern.speicher);
        for (HANDLE h : {kern.abbild, kern.wecker[0], kern.wecker[1]})
            if (h != nullptr)
                CloseHandle(h);
        return code;
    };
    bool neu = false;
    const std::wstring name = breit(objekt);
    // The size is fixed when the mapping is created, zero-filled.
    if (const int f = eigenesObjekt(
            [&](SECURITY_ATTRIBUTES* sa) {
                return CreateFileMappingW(INVALID_HANDLE_VALUE, sa, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(sizeof(BusSpeicher)), name.c_str());
            },
            kern.abbild, neu);
        f != 0)
        return fehler(f);
    // Named apart from the mapping: another bus's name cannot end like them.
    const std::wstring semaphore[2] = {name + L"%wechsel", name + L"%weck"};
    for (int i = 0; i < 2; ++i) {
        bool semaphorNeu = false;
        if (const int f = eigenesObjekt(
                [&](SECURITY_ATTRIBUTES* sa) {
                    return CreateSemaphoreW(sa, 0, kSemaphorGrenze, semaphore[i].c_str());
                },
                kern.wecker[i], semaphorNeu);
            f != 0)
            return fehler(f);
    }
    void* karte = MapViewOfFile(kern.abbild, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    if (karte == nullptr)
        return fehler(static_cast<int>(GetLastError()));
    kern.speicher = static_cast<BusSpeicher*>(karte);
    // Another layout of another size shows in the view's size, to the page.
    MEMORY_BASIC_INFORMATION info{};
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t seite = system.dwPageSize;
    if (VirtualQuery(karte, &info, sizeof info) == 0 ||
        info.RegionSize != (sizeof(BusSpeicher) + seite - 1) / seite * seite)
        return fehler(kBusAnderesFormat);
    BusSpeicher* s = kern.speicher;
    if (!kopfStimmt(s, neu))
        return fehler(kBusAnderesFormat);
    {
        std::lock_guard<std::mutex> lock(gWorteMutex);
        gKerne.push_back(kern);
        gWorte.push_back({&s->wechsel, &s->schlaefer[0], kern.wecker[0]});
        gWorte.push_back({&s->weck, &s->schlaefer[1], kern.wecker[1]});
    }
    speicher = s;
    return 0;
}

void gibFrei(BusSpeicher* speicher)
{
    Kern kern{nullptr, nullptr, {nullptr, nullptr}};
    {
        std::lock_guard<std::mutex> lock(gWorteMutex);
        std::erase_if(gWorte, [&](const GeteiltesWort& w) {
            return w.wort == &speicher->wechsel || w.wort == &speicher->weck;
        });
        for (auto k = gKerne.begin(); k != gKerne.end(); ++k) {
            if (k->speicher == speicher) {
                kern = *k;
                gKerne.erase(k);
                break;
            }
        }
    }
    UnmapViewOfFile(speicher);
    for (HANDLE h : {kern.abbild, kern.wecker[0], kern.wecker[1]})
        if (h != nullptr)
            CloseHandle(h);
}

} // namespace

// A named mapping ends with the last handle to it: there is nothing to remove.
void entferneBus(const std::string&) {}
void entferneBusse(const std::string&) {}

#else

namespace {

// Opens the object, creating it for this user alone when there is none yet,
// and maps it once its creator has written its head. Returns 0 or a refusal.
int bildeAb(const std::string& objekt, BusSpeicher*& speicher)
{
    int fd = -1;
    bool neu = false;
    // Bounded: the object may vanish between a failed create and the open.
    for (int versuch = 0; versuch < 100 && fd < 0; ++versuch) {
        fd = shm_open(objekt.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        neu = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = shm_open(objekt.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0 && errno != ENOENT)
            return errno == EACCES ? kBusFremd : errno;
    }
    if (fd < 0)
        return ENOENT;
    const auto fehler = [fd](int code) {
        close(fd);
        return code;
    };
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0)
        return fehler(errno);
    // Only this user's object, and only while no one else may read or
    // write it: what is in it steers this station's waits.
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0 || !S_ISREG(info.st_mode))
        return fehler(kBusFremd);
    if (neu) {
        // Exactly this user's, whatever the umask took away.
        if (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(BusSpeicher)) != 0)
            return fehler(errno);
    } else {
        // The creator sets the size right after creating it.
        for (int i = 0; i < 1000 && info.st_size == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fstat(fd, &info) != 0)
                return fehler(errno);
        }
        if (info.st_size != static_cast<off_t>(sizeof(BusSpeicher)))
            return fehler(kBusAnderesFormat);
    }
    void* karte = mmap(nullptr, sizeof(BusSpeicher), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int mmapFehler = errno;
    close(fd);
    if (karte == MAP_FAILED)
        return mmapFehler;
    auto* s = static_cast<BusSpeicher*>(karte);
    if (!kopfStimmt(s, neu)) {
        munmap(karte, sizeof(BusSpeicher));
        return kBusAnderesFormat;
    }
    speicher = s;
    return 0;
}

void gibFrei(BusSpeicher* speicher)
{
    munmap(speicher, sizeof(BusSpeicher));
}

} // namespace

void entferneBus(const std::string& name)
{
    shm_unlink(busObjektName(name).c_str());
}

void entferneBusse(const std::string& praefix)
{
    // POSIX shared memory lives in /dev/shm on Linux.
    const std::string anfang = busObjektName(praefix).substr(1);
    DIR* ordner = opendir("/dev/shm");
    if (ordner == nullptr)
        return;
    std::vector<std::string> weg;
    while (const dirent* eintrag = readdir(ordner)) {
        if (std::string_view(eintrag->d_name).starts_with(anfang))
            weg.push_back(std::string("/") + eintrag->d_name);
    }
    closedir(ordner);
    for (const std::string& objekt : weg)
        shm_unlink(objekt.c_str());
}

#endif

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
        // A slot is freed with its level off; a crash while freeing may
        // have left it on.
        ordne(speicher->slot[i], jetzt());
        trageEinJetzt(speicher, i, false);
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

Bus::~Bus()
{
    {
        std::lock_guard<std::mutex> lock(FSchreiben);
        trageEinJetzt(FSpeicher, FSlot, false);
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
        if (!blick.letzterPegel() || nun - blick.letzteZeit() < kAlter)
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
    trageEin(FSpeicher, platz, t, false);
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
