#include "uAufzeichnung_intern.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace station {

// --- Sleeping words ---------------------------------------------------------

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

void wortSchlafe(std::uint32_t& wort, std::uint32_t stand, Zeit bis, bool shared)
{
    const Zeit nun = jetzt();
    if (bis <= nun)
        return;
    const Zeit rest = bis - nun;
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
}

void wortWecke(std::uint32_t& wort, bool shared)
{
    std::atomic_ref<std::uint32_t>(wort).fetch_add(1);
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
}

// --- Processes ---------------------------------------------------------------

namespace {

std::uint64_t dateizeit(const FILETIME& zeit)
{
    return (static_cast<std::uint64_t>(zeit.dwHighDateTime) << 32) | zeit.dwLowDateTime;
}

} // namespace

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
    // A bus's object carries its user's SID, so a slot's owner was a process
    // of this user, which this user may always look at (limited information
    // is granted also on one of its processes that runs elevated, where
    // waiting on it may be refused). An id this user may not look at at all
    // now belongs to another user's process: the owner is gone.
    bool warten = true;
    HANDLE prozess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                 static_cast<DWORD>(pid));
    if (prozess == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
        warten = false;
        prozess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    }
    if (prozess == nullptr) {
        // No such process, or another user's; anything else says nothing.
        const DWORD fehler = GetLastError();
        return fehler == ERROR_INVALID_PARAMETER || fehler == ERROR_ACCESS_DENIED;
    }
    FILETIME start{}, ende{}, kern{}, nutzer{};
    const bool zeiten = GetProcessTimes(prozess, &start, &ende, &kern, &nutzer) != 0;
    // An ended process whose handle someone still holds is dead all the same.
    DWORD code = 0;
    const bool beendet = warten ? WaitForSingleObject(prozess, 0) == WAIT_OBJECT_0
                                : GetExitCodeProcess(prozess, &code) != 0 && code != STILL_ACTIVE;
    CloseHandle(prozess);
    return beendet || (zeiten && startzeit != 0 && dateizeit(start) != startzeit);
}

// --- The object ---------------------------------------------------------------

namespace {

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

} // namespace

std::string busObjektName(const std::string& name)
{
    // The session's namespace; the user's SID keeps users apart that share
    // a session.
    return mitName("Local\\bitlauf-linie-" + nutzer().text, name);
}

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

} // namespace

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

// A named mapping ends with the last handle to it: there is nothing to remove.
void entferneBus(const std::string&) {}
void entferneBusse(const std::string&) {}

} // namespace station
