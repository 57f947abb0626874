// Bus benchmark: stations as separate processes on a virtual bus, one of
// them sending a text to every station, at each rate. Prints figures;
// asserts nothing about time.
//
//   bench_bus [--chars N] [--rates 1000,500,...] [--stations K] [--load]
//             [--parallel] [--kills N] [--stoerung P [--stoerung-laenge H]]
//             [--netz [--loss P] [--clocks S,S,...] [--class N]
//              [--class-rate R] [--class-chars N] [--windows EXE]]
//
// --load starts a busy loop on every core for the whole run; --parallel runs
// the rates at once, each on a bus of its own; --kills measures how soon the
// line is free after a station driving it on is killed, N times.
//
// --stoerung puts noise on the virtual bus: one more process drives random
// pulses, P a minute on average, each H hundredths of a bit time long
// (default 50), and each rate's characters are counted as intact, damaged
// and caught by the check code (~), or wrong and missed by it.
//
// --netz puts the stations on a network bus instead, each on a PC of its own
// in a test network of namespaces (netzlabor.h; needs root): the switch drops
// P % of the packets (default 2), the PCs' monotonic clocks are the --clocks
// apart in turn (default 0,7,3600). Then a whole class follows: N stations
// (default 30, 0 for none) taking turns at sending N characters (default 10)
// to all at rate R (default 250), with each PC's traffic from its interface's
// counters. --windows runs the station on the second PC (a receiver, and the
// killed driver) as the Windows build's EXE under Wine, in the Wine prefix
// WINEPREFIX names, whose server must not run yet: Wine's sockets are its
// server's, so the server has to start inside the PC's namespace. --netz
// needs a build with the network bus, on Linux; elsewhere it says so and
// ends with 77.
//
// The stations and busy loops are this program started again: on Linux with
// fork and exec, on Windows with CreateProcess.

#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "platform/thread.h"
#include "uAufzeichnung.h"
#include "uNetzbus.h"
#include "uNetzstationen.h"
#include "uStoerung.h"
#include "uUtil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "station/tests/prozessende.h"

#include <windows.h>
#else
#include "netzlabor.h"

#include <QSocketNotifier>

#include <csignal>

#include <linux/if_packet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// --netz needs the network bus and the test network of namespaces.
#if NETZ_NETZBUS && !defined(_WIN32)
#define BENCH_NETZ 1
#else
#define BENCH_NETZ 0
#endif

namespace {

using station::Zeit;

struct Optionen
{
    int zeichen = 1000;
    std::vector<int> raten = std::vector<int>(kRaten.begin(), kRaten.end());
    int stationen = 3;
    bool last = false;
    bool parallel = false;
    int toetungen = 5;
    bool netz = false;
    double verlust = 2.0;
    std::vector<int> uhren{0, 7, 3600};
    int klasse = 30;
    int klassenRate = 250;
    int klassenZeichen = 10;
    int stoerung = 0; // noise pulses per minute, 0 for none
    int stoerLaenge = 50;
    std::string windows; // the Windows build's bench_bus.exe, for the second PC
};

std::vector<int> zahlen(const std::string& liste)
{
    std::vector<int> werte;
    for (std::size_t pos = 0; pos <= liste.size();) {
        const std::size_t komma = std::min(liste.find(',', pos), liste.size());
        if (komma > pos)
            werte.push_back(std::atoi(liste.substr(pos, komma - pos).c_str()));
        pos = komma + 1;
    }
    return werte;
}

Optionen lies(int argc, char** argv)
{
    Optionen o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hatWert = i + 1 < argc;
        if (a == "--chars" && hatWert) {
            o.zeichen = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--rates" && hatWert) {
            o.raten = zahlen(argv[++i]);
        } else if (a == "--stations" && hatWert) {
            o.stationen = std::max(2, std::atoi(argv[++i]));
        } else if (a == "--load") {
            o.last = true;
        } else if (a == "--parallel") {
            o.parallel = true;
        } else if (a == "--kills" && hatWert) {
            o.toetungen = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--netz") {
            o.netz = true;
        } else if (a == "--loss" && hatWert) {
            o.verlust = std::atof(argv[++i]);
        } else if (a == "--clocks" && hatWert) {
            o.uhren = zahlen(argv[++i]);
            if (o.uhren.empty())
                o.uhren = {0};
        } else if (a == "--class" && hatWert) {
            o.klasse = std::clamp(std::atoi(argv[++i]), 0, 200);
        } else if (a == "--class-rate" && hatWert) {
            o.klassenRate = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--class-chars" && hatWert) {
            o.klassenZeichen = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--stoerung" && hatWert) {
            o.stoerung = std::clamp(std::atoi(argv[++i]), 0, station::kStoerungHoechstensProMinute);
        } else if (a == "--windows" && hatWert) {
            o.windows = argv[++i];
        } else if (a == "--stoerung-laenge" && hatWert) {
            o.stoerLaenge = std::clamp(std::atoi(argv[++i]), 1, station::kStoerungHoechstensLaenge);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--chars N] [--rates a,b,...] [--stations K] [--load] "
                         "[--parallel] [--kills N] [--stoerung P [--stoerung-laenge H]] "
                         "[--netz [--loss P] [--clocks S,S,...] "
                         "[--class N] [--class-rate R] [--class-chars N] [--windows EXE]]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    return o;
}

double quantil(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The CPU time this process has used, user and system, in ms.
double prozessCpuMs()
{
#ifdef _WIN32
    FILETIME erstellt, beendet, system, nutzer;
    if (!GetProcessTimes(GetCurrentProcess(), &erstellt, &beendet, &system, &nutzer))
        return 0.0;
    const auto hundertNs = [](const FILETIME& f) {
        return static_cast<double>(static_cast<std::uint64_t>(f.dwHighDateTime) << 32 |
                                   f.dwLowDateTime);
    };
    return (hundertNs(system) + hundertNs(nutzer)) / 1e4;
#else
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
#endif
}

// The name of one of this run's buses.
std::string busName(const std::string& was)
{
    return "bench-" + std::to_string(QCoreApplication::applicationPid()) + "-" + was;
}

std::string textFuer(int n)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,";
    std::string text;
    for (int i = 0; i < n; ++i)
        text += alphabet[i % (sizeof(alphabet) - 1)];
    return text;
}

// --- The station processes -------------------------------------------------

// Opens the run's bus: "netz:NAME" a network bus, then waits until the
// `andere` other stations are heard (at most a minute); else a virtual bus.
void oeffne(TNetzHW& netz, const std::string& bus, int andere)
{
    if (bus.rfind("netz:", 0) != 0) {
        netz.OeffneBus(bus);
        return;
    }
    netz.OeffneNetz(bus.substr(5));
    const Zeit frist = station::jetzt() + 60'000 * station::kMs;
    platform::waitWhileServing(
        [&] {
            station::Netzstand stand;
            return !netz.HoleNetzstand(stand) ||
                   static_cast<int>(stand.herkunft.size()) >= andere || station::jetzt() > frist;
        },
        -1);
}

// Waits on the main thread, serving hand-overs and events.
void warte(int ms)
{
    QEventLoop schleife;
    QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
    schleife.exec();
}

// A receiving station's idle CPU: the whole process's over two seconds, its
// main thread in the event loop as a station window's is; ms per s.
double leerlaufCpu(TNetzHW& netz)
{
    warte(200);
    const double cpu0 = prozessCpuMs();
    const Zeit t0 = netz.Jetzt();
    warte(2000);
    return (prozessCpuMs() - cpu0) / (static_cast<double>(netz.Jetzt() - t0) / 1e9);
}

// How long after a frame's last bit was due its reader read it, in ms.
double rueckstandMs(TNetzHW& netz, TEmpfaenger& e)
{
    const Zeit takt = e.HoleRahmenTakt();
    return static_cast<double>(netz.Jetzt() - e.HoleRahmenStart() - 20 * takt - takt / 2) / 1e6;
}

void druckeRahmen(const std::string& r)
{
    std::printf("rahmen ");
    for (const char c : r)
        std::printf("%02x", static_cast<unsigned char>(c));
    std::printf("\n");
}

// A receiving station: reports its idle CPU, then every frame delivered with
// how far behind real time its last bit was read; ends after a quiet spell.
int empfangsStation(const std::string& bus, int adresse, int baud, int zeichen, int andere)
{
    TNetzHW netz;
    oeffne(netz, bus, andere);
    auto* e = new TEmpfaenger;
    e->SetzeBaud(baud);
    e->SetzeEigeneAdresse(static_cast<std::uint8_t>(adresse));
    e->SetzeNetz(&netz);
    std::vector<std::string> rahmen;
    std::vector<double> rueckstand;
    Zeit letzter = netz.Jetzt();
    e->OnEmpfang = [&] {
        rueckstand.push_back(rueckstandMs(netz, *e));
        std::string t = e->HoleText();
        if (!t.empty())
            rahmen.push_back(std::move(t));
        letzter = netz.Jetzt();
    };
    bool geendet = false;
    e->OnTerminate = [&] { geendet = true; };
    e->Start();

    const double leerlauf = leerlaufCpu(netz);
    std::printf("bereit\n");
    std::fflush(stdout);

    // A frame takes 24 bit times; quiet for 30 frames (or 3 s) ends it.
    const Zeit still = std::max<Zeit>(3000, 30 * 24 * Bitzeit(baud)) * station::kMs;
    const Zeit frist =
        netz.Jetzt() + (60 + 24LL * zeichen * Bitzeit(baud) / 1000 * 2) * 1000 * station::kMs;
    platform::waitWhileServing(
        [&] {
            const Zeit jetzt = netz.Jetzt();
            return (!rahmen.empty() && jetzt - letzter > still) || jetzt > frist;
        },
        -1);
    e->Terminate();
    platform::waitWhileServing([&] { return geendet; }, -1);

    std::printf("leerlauf %.2f\n", leerlauf);
    std::printf("rueckstand %.3f %.3f\n", quantil(rueckstand, 0.5), quantil(rueckstand, 1.0));
    for (const std::string& r : rahmen)
        druckeRahmen(r);
    std::printf("ende\n");
    std::fflush(stdout);
    return 0;
}

// The sending station: sends its text to 15 when told (a line on stdin),
// reports its collisions.
int sendeStation(const std::string& bus, int baud, int zeichen, int andere)
{
    TNetzHW netz;
    oeffne(netz, bus, andere);
    std::printf("bereit\n");
    std::fflush(stdout);
    char zeile[16];
    if (std::fgets(zeile, sizeof zeile, stdin) == nullptr)
        return 1;
    int kollisionen = 0;
    bool ende = false;
    auto* s = new TSender;
    s->SetzeBaud(baud);
    s->SetzeZiel(15);
    s->SetzeQuelle(3);
    s->SetzeNetz(&netz);
    s->SetzeText(textFuer(zeichen));
    s->OnKollision = [&] { ++kollisionen; };
    int verschoben = 0;
    s->OnEnde = [&] { verschoben = s->HoleVerschiebungen(); };
    s->OnTerminate = [&] { ende = true; };
    s->Start();
    platform::waitWhileServing([&] { return ende; }, -1);
    std::printf("kollisionen %d\nverschoben %d\nende\n", kollisionen, verschoben);
    std::fflush(stdout);
    return 0;
}

// The noise source: a slot of the virtual bus driven by the noise schedule
// of the rate's bit time, entered a little ahead of now, until killed.
int stoerStation(const std::string& name, int proMinute, int laenge, int baud)
{
    std::unique_ptr<station::Bus> bus;
    if (station::Bus::Oeffne(name, bus) != 0)
        return 1;
    station::Stoerplan plan;
    plan.proMinute = proMinute;
    plan.laenge = laenge;
    plan.bitzeit = BitzeitNs(baud);
    plan.saat = static_cast<std::uint64_t>(baud);
    std::printf("bereit\n");
    std::fflush(stdout);
    // Entered up to 20 ms ahead of now, a few ms at a time: long before the
    // readers, a margin behind real time, reach them.
    constexpr Zeit kVorlauf = 20 * station::kMs;
    Zeit von = station::jetzt() + kVorlauf;
    for (;;) {
        const Zeit bis = station::jetzt() + kVorlauf;
        if (bis > von) {
            for (const station::Stoerpuls& p : station::Stoerstrecken(plan, von, bis)) {
                bus->Setze(p.von, true);
                bus->Setze(p.bis, false);
            }
            von = bis;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A station that drives the line on and waits to be killed.
int treiberStation(const std::string& bus, int andere)
{
    auto* netz = new TNetzHW; // never freed: the process is killed
    oeffne(*netz, bus, andere);
    netz->SetzeLeitung(true);
    std::printf("an\n");
    std::fflush(stdout);
    // A network bus sends from a thread of its own: the main thread only waits.
    platform::waitWhileServing([] { return false; }, -1);
    return 0;
}

#if BENCH_NETZ
// A station that watches the line for the parent, which cannot join a
// network bus: told "an" or "aus" on stdin, it answers once the line is so.
int wachStation(const std::string& bus, int andere)
{
    TNetzHW netz;
    oeffne(netz, bus, andere);
    auto* e = new TEmpfaenger; // a station's receiver keeps reading, as in a window
    e->SetzeBaud(1000);
    e->SetzeNetz(&netz);
    bool geendet = false;
    e->OnTerminate = [&] { geendet = true; };
    e->Start();
    std::printf("bereit\n");
    std::fflush(stdout);
    char zeile[16];
    while (std::fgets(zeile, sizeof zeile, stdin) != nullptr) {
        const bool an = std::strncmp(zeile, "an", 2) == 0;
        platform::waitWhileServing([&] { return netz.LiesLeitung() == an; }, 10000);
        std::printf("%s\n", netz.LiesLeitung() ? "an" : "aus");
        std::fflush(stdout);
    }
    e->Terminate();
    platform::waitWhileServing([&] { return geendet; }, -1);
    return 0;
}

// A station of the class: always receiving; on stdin "sende N" sends N
// characters to all, "bericht" reports the frames received and its CPU since
// the last report, "ende" its reading lag, and it ends.
int klassenStation(const std::string& bus, int andere, int baud, int adresse)
{
    TNetzHW netz;
    oeffne(netz, bus, andere);
    auto* e = new TEmpfaenger;
    e->SetzeBaud(baud);
    e->SetzeEigeneAdresse(static_cast<std::uint8_t>(1 + adresse % 14));
    e->SetzeNetz(&netz);
    std::vector<std::string> rahmen;
    std::vector<double> rueckstand;
    e->OnEmpfang = [&] {
        rueckstand.push_back(rueckstandMs(netz, *e));
        std::string t = e->HoleText();
        if (!t.empty())
            rahmen.push_back(std::move(t));
    };
    bool geendet = false;
    e->OnTerminate = [&] { geendet = true; };
    e->Start();
    std::printf("bereit %.2f\n", leerlaufCpu(netz));
    std::fflush(stdout);

    double cpu0 = prozessCpuMs();
    Zeit t0 = netz.Jetzt();
    bool gesendet = false;
    std::string eingang;
    QSocketNotifier befehle(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&befehle, &QSocketNotifier::activated, [&] {
        char puffer[256];
        const ssize_t n = read(STDIN_FILENO, puffer, sizeof puffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        eingang.append(puffer, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = eingang.find('\n')) != std::string::npos;) {
            const std::string befehl = eingang.substr(0, nl);
            eingang.erase(0, nl + 1);
            if (befehl.rfind("sende ", 0) == 0) {
                gesendet = true;
                auto* s = new TSender;
                s->SetzeBaud(baud);
                s->SetzeZiel(15);
                s->SetzeQuelle(static_cast<std::uint8_t>(1 + adresse % 14));
                s->SetzeNetz(&netz);
                s->SetzeText(textFuer(std::atoi(befehl.c_str() + 6)));
                auto kollisionen = std::make_shared<int>(0);
                s->OnKollision = [kollisionen] { ++*kollisionen; };
                s->OnTerminate = [kollisionen] {
                    std::printf("gesendet %d\n", *kollisionen);
                    std::fflush(stdout);
                };
                s->Start();
            } else if (befehl == "bericht") {
                for (const std::string& r : rahmen)
                    druckeRahmen(r);
                rahmen.clear();
                const double cpu =
                    (prozessCpuMs() - cpu0) / (static_cast<double>(netz.Jetzt() - t0) / 1e9);
                std::printf("%s %.2f\nok\n", gesendet ? "cpu-senden" : "cpu-hoeren", cpu);
                std::fflush(stdout);
                cpu0 = prozessCpuMs();
                t0 = netz.Jetzt();
                gesendet = false;
            } else if (befehl == "ende") {
                QCoreApplication::quit();
            }
        }
    });
    QCoreApplication::exec();
    e->Terminate();
    platform::waitWhileServing([&] { return geendet; }, -1);
    std::printf("rueckstand %.3f %.3f\n", quantil(rueckstand, 0.5), quantil(rueckstand, 1.0));
    station::Netzstand stand;
    if (netz.HoleNetzstand(stand)) {
        std::printf("verworfen");
        for (const std::uint64_t v : stand.verworfen)
            std::printf(" %llu", static_cast<unsigned long long>(v));
        std::printf("\nverschoben %llu\n", static_cast<unsigned long long>(stand.verschoben));
        std::set<std::string> namen;
        for (const auto& [platz, name] : stand.herkunft)
            namen.insert(name);
        std::printf("herkunft %zu %zu %s\n", stand.herkunft.size(), namen.size(),
                    stand.herkunft.empty() ? "" : stand.herkunft.begin()->second.c_str());
    }
    std::printf("ende\n");
    std::fflush(stdout);
    return 0;
}
#endif

// --- The parent ------------------------------------------------------------

#if BENCH_NETZ
// The test network of a --netz run, and the PCs' clock offsets in turn.
netzlabor::Labor* gLabor = nullptr;
std::vector<int> gUhren;
std::string gWindows; // --windows
#endif

// This program started again as another process, its stdin and stdout piped
// to the parent (zeile, sage), its stderr the parent's; killed when dropped.
// One line a process printed, without its break (a CR before it too: a
// Windows program's stdout is in text mode), from what is buffered and then
// what lies reads (up to a size into a buffer; 0 at the end or on an error).
// Empty at the end.
template <typename Lies> std::string naechsteZeile(std::string& puffer, Lies lies)
{
    for (;;) {
        const std::size_t nl = puffer.find('\n');
        if (nl != std::string::npos) {
            std::string z = puffer.substr(0, nl);
            puffer.erase(0, nl + 1);
            if (!z.empty() && z.back() == '\r')
                z.pop_back();
            return z;
        }
        char b[4096];
        const long n = lies(b, sizeof b);
        if (n <= 0)
            return {};
        puffer.append(b, static_cast<std::size_t>(n));
    }
}

#ifdef _WIN32

struct Prozess
{
    PROCESS_INFORMATION info{};
    HANDLE aus = nullptr; // its stdout
    HANDLE ein = nullptr; // its stdin
    std::string puffer;

    // A PC of a --netz run's test network (rechner) is Linux's only. Plain
    // pipes, as on Linux: what it printed stays readable after it ended.
    explicit Prozess(const std::vector<std::string>& argumente, int /*rechner*/ = 0)
    {
        SECURITY_ATTRIBUTES erben{sizeof erben, nullptr, TRUE};
        HANDLE seinAus = nullptr, seinEin = nullptr;
        if (!CreatePipe(&aus, &seinAus, &erben, 0) || !CreatePipe(&seinEin, &ein, &erben, 0))
            return;
        SetHandleInformation(aus, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(ein, HANDLE_FLAG_INHERIT, 0);
        // The arguments hold no quotes or spaces.
        std::wstring befehl =
            L"\"" + QCoreApplication::applicationFilePath().replace('/', '\\').toStdWString() +
            L"\"";
        for (const std::string& a : argumente)
            befehl += L" \"" + QString::fromStdString(a).toStdWString() + L"\"";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = seinEin;
        start.hStdOutput = seinAus;
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        if (!CreateProcessW(nullptr, befehl.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &start, &info))
            info = {};
        endetMitDiesemProzess(info.hProcess);
        CloseHandle(seinAus);
        CloseHandle(seinEin);
    }
    ~Prozess()
    {
        if (ein != nullptr)
            CloseHandle(ein);
        if (aus != nullptr)
            CloseHandle(aus);
        if (info.hProcess != nullptr) {
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, INFINITE);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
    Prozess(const Prozess&) = delete;
    Prozess& operator=(const Prozess&) = delete;
    // The next line it prints (blocking), without its break; empty at its end.
    std::string zeile()
    {
        return naechsteZeile(puffer, [this](char* b, std::size_t groesse) -> long {
            DWORD n = 0;
            if (aus == nullptr || !ReadFile(aus, b, static_cast<DWORD>(groesse), &n, nullptr))
                return 0;
            return static_cast<long>(n);
        });
    }
    void sage(const char* text)
    {
        DWORD n = 0;
        WriteFile(ein, text, static_cast<DWORD>(std::strlen(text)), &n, nullptr);
    }
    // Ends it at once, as a crash would; not waited for.
    void toete() { TerminateProcess(info.hProcess, 1); }
};

#else

struct Prozess
{
    pid_t pid = -1;
    int aus = -1; // its stdout
    int ein = -1; // its stdin
    std::string puffer;

    // This program started again with argumente; in a --netz run on PC
    // rechner of the test network.
    explicit Prozess(const std::vector<std::string>& argumente, int rechner = 0)
    {
        int o[2], i[2];
        if (pipe(o) != 0 || pipe(i) != 0)
            return;
        std::string programm = QCoreApplication::applicationFilePath().toStdString();
        std::vector<std::string> args = argumente;
        args.insert(args.begin(), programm);
#if BENCH_NETZ
        // The class's stations stay Linux's: their role is not in the Windows build.
        if (gLabor != nullptr && rechner == 1 && !gWindows.empty() &&
            argumente.front() != "--class-station") {
            // Windows names its interfaces its own way; the address is the same.
            args.erase(args.begin());
            args.insert(args.begin(),
                        {"env", "BITLAUF_NETZ_SCHNITTSTELLE=" + netzlabor::Labor::Adresse(1),
                         "wine", gWindows});
        }
        if (gLabor != nullptr) {
            args = gLabor->Befehl(rechner,
                                  gUhren[static_cast<std::size_t>(rechner) % gUhren.size()], args);
            programm = args[0];
        }
#else
        (void)rechner;
#endif
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            netzlabor::StirbMitEltern();
            dup2(o[1], STDOUT_FILENO);
            dup2(i[0], STDIN_FILENO);
            close(o[0]);
            close(o[1]);
            close(i[0]);
            close(i[1]);
            execvp(programm.c_str(), argv.data());
            _exit(127);
        }
        close(o[1]);
        close(i[0]);
        aus = o[0];
        ein = i[1];
    }
    ~Prozess()
    {
        if (ein >= 0)
            close(ein);
        if (aus >= 0)
            close(aus);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The next line it prints (blocking), without its break; empty at its end.
    std::string zeile()
    {
        return naechsteZeile(puffer, [this](char* b, std::size_t groesse) -> long {
            const ssize_t n = read(aus, b, groesse);
            return n > 0 ? static_cast<long>(n) : 0;
        });
    }
    void sage(const char* text)
    {
        if (write(ein, text, std::strlen(text)) < 0) {
        }
    }
    // Ends it at once, as a crash would; not waited for.
    void toete()
    {
        kill(pid, SIGKILL);
    }
};

#endif

struct Ergebnis
{
    int gesendet = 0;
    int intakt = 0, beschaedigt = 0, fehlend = 0; // the worst receiver
    int falsch = 0;   // of the damaged, delivered as a wrong character (the worst receiver)
    int stoerung = 0; // noise pulses per minute on the line
    int kollisionen = 0;
    int verschoben = 0;                // the sender's schedule moved on
    double leerlaufCpu = 0;            // ms per s, the worst station
    double rueckMed = 0, rueckMax = 0; // ms
    double sekunden = 0;
};

// Aligns the delivered frames with the text: a frame matching one of the next
// few characters is intact (those skipped are missing), and so is one
// matching one of the few before that no frame matched yet (frames that noise
// made up out of nothing moved the place on); any other frame counts as
// damaged, and falsch counts those of them delivered as a character (the
// check code missed the damage) rather than with "~".
void zaehle(const std::string& text, const std::vector<std::string>& rahmen, int& intakt,
            int& beschaedigt, int* falsch = nullptr)
{
    intakt = beschaedigt = 0;
    if (falsch != nullptr)
        *falsch = 0;
    std::vector<bool> genommen(text.size(), false);
    const auto passt = [&](std::size_t k, char c) { return !genommen[k] && text[k] == c; };
    std::size_t pos = 0;
    for (const std::string& f : rahmen) {
        std::size_t j = text.size();
        if (f.size() == 1) {
            for (std::size_t k = pos; k < std::min(text.size(), pos + 4) && j == text.size(); ++k)
                if (passt(k, f[0]))
                    j = k;
            for (std::size_t k = std::min(pos, text.size());
                 k > 0 && k + 4 > pos && j == text.size(); --k)
                if (passt(k - 1, f[0]))
                    j = k - 1;
        }
        if (j < text.size()) {
            ++intakt;
            genommen[j] = true;
            pos = j + 1;
        } else {
            ++beschaedigt;
            ++pos;
            if (falsch != nullptr && f.size() == 1)
                ++*falsch;
        }
    }
}

struct Lauf
{
    int baud;
    std::string bus;
    std::unique_ptr<Prozess> sender;
    std::vector<std::unique_ptr<Prozess>> empfaenger;
    std::unique_ptr<Prozess> stoerer;
    Zeit beginn = 0;
};

void starte(Lauf& lauf, const Optionen& o)
{
    const std::string b = std::to_string(lauf.baud), z = std::to_string(o.zeichen);
    const std::string andere = std::to_string(o.netz ? o.stationen - 1 : 0);
    if (!o.netz)
        station::entferneBus(lauf.bus);
    // On a network bus each station is on a PC of its own.
    lauf.sender =
        std::make_unique<Prozess>(std::vector<std::string>{"--sender", lauf.bus, b, z, andere}, 0);
    for (int i = 1; i < o.stationen; ++i)
        lauf.empfaenger.push_back(std::make_unique<Prozess>(
            std::vector<std::string>{"--receiver", lauf.bus, std::to_string(3 + i), b, z, andere},
            i));
    lauf.sender->zeile();
    for (auto& e : lauf.empfaenger)
        e->zeile();
    if (o.stoerung > 0 && !o.netz) {
        lauf.stoerer = std::make_unique<Prozess>(std::vector<std::string>{
            "--noise", lauf.bus, std::to_string(o.stoerung), std::to_string(o.stoerLaenge), b});
        lauf.stoerer->zeile();
    }
    lauf.beginn = station::jetzt();
    lauf.sender->sage("los\n");
}

Ergebnis sammle(Lauf& lauf, const Optionen& o)
{
    Ergebnis e;
    e.gesendet = o.zeichen;
    e.stoerung = lauf.stoerer ? o.stoerung : 0;
    const std::string text = textFuer(o.zeichen);
    for (std::string z; !(z = lauf.sender->zeile()).empty() && z != "ende";)
        if (z.rfind("kollisionen ", 0) == 0)
            e.kollisionen = std::atoi(z.c_str() + 12);
        else if (z.rfind("verschoben ", 0) == 0)
            e.verschoben = std::atoi(z.c_str() + 11);
    // The noise ends with the text: the receivers count what it did to the
    // text, and a line kept busy would never let them fall quiet.
    lauf.stoerer.reset();
    e.intakt = o.zeichen;
    std::vector<double> meds;
    for (auto& p : lauf.empfaenger) {
        std::vector<std::string> rahmen;
        for (std::string z; !(z = p->zeile()).empty() && z != "ende";) {
            if (z.rfind("leerlauf ", 0) == 0) {
                e.leerlaufCpu = std::max(e.leerlaufCpu, std::atof(z.c_str() + 9));
            } else if (z.rfind("rueckstand ", 0) == 0) {
                double med = 0, max = 0;
                std::sscanf(z.c_str() + 11, "%lf %lf", &med, &max);
                meds.push_back(med);
                e.rueckMax = std::max(e.rueckMax, max);
            } else if (z.rfind("rahmen ", 0) == 0) {
                std::string r;
                for (std::size_t i = 7; i + 1 < z.size(); i += 2)
                    r += static_cast<char>(std::stoi(z.substr(i, 2), nullptr, 16));
                rahmen.push_back(r);
            }
        }
        int intakt = 0, beschaedigt = 0, falsch = 0;
        zaehle(text, rahmen, intakt, beschaedigt, &falsch);
        e.intakt = std::min(e.intakt, intakt);
        e.beschaedigt = std::max(e.beschaedigt, beschaedigt);
        e.falsch = std::max(e.falsch, falsch);
        e.fehlend = std::max(e.fehlend, std::max(0, o.zeichen - intakt - beschaedigt));
    }
    e.rueckMed = quantil(meds, 0.5);
    e.sekunden = static_cast<double>(station::jetzt() - lauf.beginn) / 1e9;
    lauf.sender.reset();
    lauf.empfaenger.clear();
    lauf.stoerer.reset();
    if (!o.netz)
        station::entferneBus(lauf.bus);
    return e;
}

void zeige(int baud, const Ergebnis& e)
{
    std::printf("%6d %4d %6d %7d %8d %8d %6d %6d %9.2f %9.1f %9.1f %8.1fs\n", baud, Bitzeit(baud),
                e.gesendet, e.intakt, e.beschaedigt, e.fehlend, e.kollisionen, e.verschoben,
                e.leerlaufCpu, e.rueckMed, e.rueckMax, e.sekunden);
    if (e.stoerung > 0)
        std::printf("       noise %d a minute: %d intact, %d damaged and caught (~), %d wrong and "
                    "missed\n",
                    e.stoerung, e.intakt, e.beschaedigt - e.falsch, e.falsch);
    std::fflush(stdout);
}

#if BENCH_NETZ
// On a network bus: a watching station on PC 0, the driving ones on PC 1.
void messeToetungenImNetz(const Optionen& o)
{
    const std::string bus = "netz:" + busName("kill");
    Prozess wache({"--watcher", bus, "1"}, 0);
    std::vector<double> dauer;
    for (int i = 0; i < o.toetungen; ++i) {
        Prozess t({"--driver", bus, "1"}, 1);
        if (i == 0)
            wache.zeile(); // it heard the first driver
        t.zeile();
        wache.sage("an\n");
        if (wache.zeile() != "an")
            continue;
        const Zeit kill0 = station::jetzt();
        t.toete();
        wache.sage("aus\n");
        if (wache.zeile() == "aus")
            dauer.push_back(static_cast<double>(station::jetzt() - kill0) / 1e6);
    }
    std::printf("\nline free at another PC after a driving station was killed (%zu of %d tries): "
                "median %.1f ms, max %.1f ms\n",
                dauer.size(), o.toetungen, quantil(dauer, 0.5), quantil(dauer, 1.0));
}
#endif

void messeToetungen(const Optionen& o)
{
    if (o.toetungen == 0)
        return;
#if BENCH_NETZ
    if (o.netz) {
        messeToetungenImNetz(o);
        return;
    }
#endif
    const std::string bus = busName("kill");
    station::entferneBus(bus);
    // A receiving station keeps watching the line, as every station does.
    TNetzHW netz;
    netz.OeffneBus(bus);
    auto* e = new TEmpfaenger;
    e->SetzeBaud(1000);
    e->SetzeNetz(&netz);
    bool geendet = false;
    e->OnTerminate = [&] { geendet = true; };
    e->Start();
    std::vector<double> dauer;
    for (int i = 0; i < o.toetungen; ++i) {
        Prozess t({"--driver", bus, "0"});
        t.zeile();
        const Zeit kill0 = station::jetzt();
        t.toete();
        platform::waitWhileServing([&] { return !netz.LiesLeitung(); }, 10000);
        dauer.push_back(static_cast<double>(station::jetzt() - kill0) / 1e6);
    }
    e->Terminate();
    platform::waitWhileServing([&] { return geendet; }, -1);
    station::entferneBus(bus);
    std::printf("\nline free after a driving station was killed (%d tries): median %.1f ms, max "
                "%.1f ms\n",
                o.toetungen, quantil(dauer, 0.5), quantil(dauer, 1.0));
}

#if BENCH_NETZ
// Per second between two readings of a PC's counters.
struct Rate
{
    double bytesAus = 0, paketeAus = 0, bytesEin = 0, paketeEin = 0;
};

Rate rate(const netzlabor::Verkehr& a, const netzlabor::Verkehr& b, double sekunden)
{
    return {static_cast<double>(b.bytesAus - a.bytesAus) / sekunden,
            static_cast<double>(b.paketeAus - a.paketeAus) / sekunden,
            static_cast<double>(b.bytesEin - a.bytesEin) / sekunden,
            static_cast<double>(b.paketeEin - a.paketeEin) / sekunden};
}

std::vector<netzlabor::Verkehr> zaehler(int rechner)
{
    std::vector<netzlabor::Verkehr> v;
    for (int i = 0; i < rechner; ++i)
        v.push_back(gLabor->Zaehler(i));
    return v;
}

double sekundenSeit(Zeit t)
{
    return static_cast<double>(station::jetzt() - t) / 1e9;
}

// What an RTPS packet mainly carries: a sample of the line's topic (with
// whatever DDS put beside it), the built-in liveliness writer's message,
// discovery (participants and endpoints, with their own heartbeats and
// acknowledgements), or the line topic's DDS heartbeats, acknowledgements
// and gaps alone.
enum Art
{
    kProbe,
    kDdsHerzschlag,
    kDdsQuittung,
    kLebenszeichen,
    kEntdeckung,
    kSonst,
    kArten
};
constexpr const char* kArtName[kArten] = {"samples",    "dds-hb",    "dds-ack",
                                          "liveliness", "discovery", "other"};

struct Artzaehler
{
    std::array<double, kArten> pakete{}, bytes{};
};

// The entity ids of the built-in writers and readers of liveliness
// messages (participant message data); any other built-in one is discovery.
bool istLebenszeichen(const unsigned char* id)
{
    return id[0] == 0 && id[1] == 2 && id[2] == 0 && (id[3] == 0xc2 || id[3] == 0xc7);
}

Art artVon(const unsigned char* b, std::size_t n)
{
    if (n < 14 + 20 || b[12] != 0x08 || b[13] != 0x00)
        return kSonst;
    const std::size_t ihl = static_cast<std::size_t>(b[14] & 0xf) * 4;
    if (b[14 + 9] != 17 || ((b[14 + 6] & 0x1f) | b[14 + 7]) != 0)
        return kSonst;
    std::size_t o = 14 + ihl + 8;
    if (n < o + 20 || std::memcmp(b + o, "RTPS", 4) != 0)
        return kSonst;
    o += 20;
    bool probe = false, leben = false, entdeckung = false, hb = false, ack = false,
         eingebautHb = false, eingebautLeben = false;
    while (o + 4 <= n) {
        const unsigned id = b[o];
        const bool klein = (b[o + 1] & 1) != 0;
        std::size_t laenge = klein ? (b[o + 2] | b[o + 3] << 8) : (b[o + 2] << 8 | b[o + 3]);
        const std::size_t rumpf = o + 4;
        if (laenge == 0 && id != 0x01 && id != 0x09)
            laenge = n - rumpf;
        const auto eingebaut = [](const unsigned char* e) { return (e[3] & 0xc0) == 0xc0; };
        if ((id == 0x15 || id == 0x16) && rumpf + 12 <= n) {
            const unsigned char* schreiber = b + rumpf + 8;
            if (!eingebaut(schreiber))
                probe = true;
            else if (istLebenszeichen(schreiber))
                leben = true;
            else
                entdeckung = true;
        } else if ((id == 0x07 || id == 0x13 || id == 0x08 || id == 0x06 || id == 0x12) &&
                   rumpf + 8 <= n) {
            const unsigned char* schreiber = b + rumpf + 4;
            if (eingebaut(schreiber)) {
                eingebautHb = true;
                eingebautLeben = eingebautLeben || istLebenszeichen(schreiber);
            } else if (id == 0x06 || id == 0x12) {
                ack = true;
            } else {
                hb = true;
            }
        }
        o = rumpf + laenge;
    }
    if (probe)
        return kProbe;
    if (leben)
        return kLebenszeichen;
    if (entdeckung)
        return kEntdeckung;
    if (hb)
        return kDdsHerzschlag;
    if (ack)
        return kDdsQuittung;
    if (eingebautHb)
        return eingebautLeben ? kLebenszeichen : kEntdeckung;
    return kSonst;
}

// Counts every PC's packets by kind, out and in, from a capture on the
// switch's ports, in a thread of its own (which costs the machine some CPU
// of its own while the class runs).
class Paketzaehler
{
public:
    explicit Paketzaehler(int rechner) : FAus(static_cast<std::size_t>(rechner)), FEin(FAus)
    {
        std::string fehler;
        FFd = gLabor->Mitschnitt(FPorts, fehler);
        if (FFd < 0) {
            std::printf("  (no count by kind: %s)\n", fehler.c_str());
            return;
        }
        FFaden = std::thread([this] { lauf(); });
    }
    ~Paketzaehler()
    {
        FHalt = true;
        if (FFaden.joinable())
            FFaden.join();
        if (FFd >= 0)
            close(FFd);
    }
    bool Zaehlt() const { return FFd >= 0; }
    // Per PC: out (what it sent) and in (what the switch passed on to it).
    void Stand(std::vector<Artzaehler>& aus, std::vector<Artzaehler>& ein)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        aus = FAus;
        ein = FEin;
    }

private:
    void lauf()
    {
        std::vector<unsigned char> puffer(65536);
        while (!FHalt) {
            pollfd p{FFd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            sockaddr_ll von{};
            socklen_t laenge = sizeof von;
            const ssize_t n = recvfrom(FFd, puffer.data(), puffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&von), &laenge);
            if (n <= 0)
                continue;
            const auto pc = std::find(FPorts.begin(), FPorts.end(), von.sll_ifindex);
            if (pc == FPorts.end())
                continue;
            const Art art = artVon(puffer.data(), static_cast<std::size_t>(n));
            std::lock_guard<std::mutex> lock(FMutex);
            Artzaehler& z = (von.sll_pkttype == PACKET_OUTGOING
                                 ? FEin
                                 : FAus)[static_cast<std::size_t>(pc - FPorts.begin())];
            z.pakete[art] += 1;
            z.bytes[art] += static_cast<double>(n);
        }
    }

    int FFd = -1;
    std::vector<int> FPorts;
    std::atomic<bool> FHalt{false};
    std::mutex FMutex;
    std::vector<Artzaehler> FAus, FEin;
    std::thread FFaden;
};

// The machine's CPU use (all cores, all processes): busy and total jiffies.
std::pair<double, double> maschinenCpu()
{
    FILE* f = std::fopen("/proc/stat", "r");
    if (f == nullptr)
        return {0, 0};
    unsigned long long w[8] = {};
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &w[0], &w[1], &w[2],
                              &w[3], &w[4], &w[5], &w[6], &w[7]);
    std::fclose(f);
    if (n < 5)
        return {0, 0};
    double summe = 0;
    for (const unsigned long long x : w)
        summe += static_cast<double>(x);
    return {summe - static_cast<double>(w[3] + w[4]), summe};
}

double lastMittel()
{
    double l = 0;
    FILE* f = std::fopen("/proc/loadavg", "r");
    if (f != nullptr) {
        if (std::fscanf(f, "%lf", &l) != 1)
            l = 0;
        std::fclose(f);
    }
    return l;
}

// Per-kind rates between two counts of one PC, added to a column per kind.
struct Artreihen
{
    std::array<std::vector<double>, kArten> pakete, bytes;
    void Nimm(const Artzaehler& a, const Artzaehler& b, double sekunden)
    {
        for (int k = 0; k < kArten; ++k) {
            pakete[static_cast<std::size_t>(k)].push_back((b.pakete[k] - a.pakete[k]) / sekunden);
            bytes[static_cast<std::size_t>(k)].push_back((b.bytes[k] - a.bytes[k]) / sekunden);
        }
    }
};

// A whole class on one network bus: every station on a PC of its own, each
// in turn sending a text to all while the others listen. Figures per
// station are medians (max) over the stations, or over the turns for one
// sending; the machine's are the whole machine's, every station and the
// count by kind on its two cores together.
void klasse(const Optionen& o)
{
    if (o.klasse < 2)
        return;
    const int n = o.klasse;
    const std::string bus = "netz:" + busName("klasse");
    const double last0 = lastMittel();
    std::vector<std::unique_ptr<Prozess>> stationen;
    for (int i = 0; i < n; ++i)
        stationen.push_back(std::make_unique<Prozess>(
            std::vector<std::string>{"--class-station", bus, std::to_string(n - 1),
                                     std::to_string(o.klassenRate), std::to_string(i)},
            i));
    const Zeit start = station::jetzt();
    std::vector<double> leerlauf;
    for (auto& s : stationen) {
        const std::string z = s->zeile();
        if (z.rfind("bereit ", 0) != 0) {
            std::printf("\nclass: a station did not start (%s)\n", z.c_str());
            return;
        }
        leerlauf.push_back(std::atof(z.c_str() + 7));
    }
    const double anlauf = sekundenSeit(start);
    Paketzaehler arten(n);
    const auto artStand = [&] {
        std::pair<std::vector<Artzaehler>, std::vector<Artzaehler>> st;
        arten.Stand(st.first, st.second);
        return st;
    };
    // Idle stations pulse less often the larger the class, from what they
    // count once all have met: one interval on, every station pulses at its
    // class's interval, and the spell measured holds two of them.
    const Zeit pulsabstand = station::RuhigerPulsabstand(static_cast<std::size_t>(n));
    warte(static_cast<int>(1000 + pulsabstand / station::kMs));
    // Each station's CPU counts from here: its report after the idle spell
    // is its idle CPU (the one at "bereit" is right after joining, while
    // the others were still finding each other).
    const auto berichte = [&](std::vector<double>* cpu) {
        for (auto& s : stationen) {
            s->sage("bericht\n");
            for (std::string z; !(z = s->zeile()).empty() && z != "ok";)
                if (cpu != nullptr && z.rfind("cpu-hoeren ", 0) == 0)
                    cpu->push_back(std::atof(z.c_str() + 11));
        }
    };
    berichte(nullptr);

    // Everyone idle.
    const auto ruhe0 = zaehler(n);
    const auto ruheArt0 = artStand();
    const auto cpu0 = maschinenCpu();
    const Zeit r0 = station::jetzt();
    warte(static_cast<int>(std::max<Zeit>(5000, 2 * pulsabstand / station::kMs)));
    const auto ruhe1 = zaehler(n);
    const auto ruheArt1 = artStand();
    const auto cpu1 = maschinenCpu();
    const double ruheS = sekundenSeit(r0);
    const double lastRuhe = lastMittel();
    std::vector<double> ruheCpu;
    berichte(&ruheCpu);
    std::vector<double> ruheBAus, ruhePAus, ruheBEin, ruhePEin;
    Artreihen ruheArtAus, ruheArtEin, sendArtAus, hoerArtAus, hoerArtEin;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Rate r = rate(ruhe0[k], ruhe1[k], ruheS);
        ruheBAus.push_back(r.bytesAus);
        ruhePAus.push_back(r.paketeAus);
        ruheBEin.push_back(r.bytesEin);
        ruhePEin.push_back(r.paketeEin);
        if (arten.Zaehlt()) {
            ruheArtAus.Nimm(ruheArt0.first[k], ruheArt1.first[k], ruheS);
            ruheArtEin.Nimm(ruheArt0.second[k], ruheArt1.second[k], ruheS);
        }
    }

    // Turns.
    const std::string text = textFuer(o.klassenZeichen);
    int intakt = 0, beschaedigt = 0, fehlend = 0, kollisionen = 0;
    std::vector<double> hoeren, senden;
    std::vector<double> sendBAus, sendPAus, hoerBEin, hoerPEin, hoerBAus, hoerPAus;
    std::vector<std::string> schaeden;
    const std::string befehl = "sende " + std::to_string(o.klassenZeichen) + "\n";
    for (int s = 0; s < n; ++s) {
        const auto z0 = zaehler(n);
        const auto a0 = artStand();
        const Zeit t0 = station::jetzt();
        stationen[static_cast<std::size_t>(s)]->sage(befehl.c_str());
        const std::string g = stationen[static_cast<std::size_t>(s)]->zeile();
        if (g.rfind("gesendet ", 0) == 0)
            kollisionen += std::atoi(g.c_str() + 9);
        // The last frame read everywhere: the readers' margin, as long as a
        // late sample may be moved after it, and a little.
        warte(static_cast<int>((station::kNetzVerzug + station::kNetzSpaetHoechstens) /
                               station::kMs) +
              100);
        const auto z1 = zaehler(n);
        const auto a1 = artStand();
        const double dauer = sekundenSeit(t0);
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const Rate r = rate(z0[k], z1[k], dauer);
            if (i == s) {
                sendBAus.push_back(r.bytesAus);
                sendPAus.push_back(r.paketeAus);
                if (arten.Zaehlt())
                    sendArtAus.Nimm(a0.first[k], a1.first[k], dauer);
            } else {
                hoerBEin.push_back(r.bytesEin);
                hoerPEin.push_back(r.paketeEin);
                hoerBAus.push_back(r.bytesAus);
                hoerPAus.push_back(r.paketeAus);
                if (arten.Zaehlt()) {
                    hoerArtAus.Nimm(a0.first[k], a1.first[k], dauer);
                    hoerArtEin.Nimm(a0.second[k], a1.second[k], dauer);
                }
            }
        }
        for (int i = 0; i < n; ++i) {
            Prozess& p = *stationen[static_cast<std::size_t>(i)];
            p.sage("bericht\n");
            std::vector<std::string> rahmen;
            for (std::string z; !(z = p.zeile()).empty() && z != "ok";) {
                if (z.rfind("rahmen ", 0) == 0) {
                    std::string r;
                    for (std::size_t k = 7; k + 1 < z.size(); k += 2)
                        r += static_cast<char>(std::stoi(z.substr(k, 2), nullptr, 16));
                    rahmen.push_back(r);
                } else if (z.rfind("cpu-hoeren ", 0) == 0) {
                    hoeren.push_back(std::atof(z.c_str() + 11));
                } else if (z.rfind("cpu-senden ", 0) == 0) {
                    senden.push_back(std::atof(z.c_str() + 11));
                }
            }
            if (i == s)
                continue;
            int in = 0, be = 0;
            zaehle(text, rahmen, in, be);
            intakt += in;
            beschaedigt += be;
            fehlend += std::max(0, o.klassenZeichen - in - be);
            if (be > 0 || in + be < o.klassenZeichen) {
                std::string gelesen;
                for (const std::string& r : rahmen) {
                    gelesen += " ";
                    for (const char c : r)
                        gelesen += c >= 0x20 && c < 0x7f ? std::string(1, c) : "?";
                }
                schaeden.push_back("from PC " + std::to_string(s) + " at PC " + std::to_string(i) +
                                   ": " + std::to_string(be) + " damaged, " +
                                   std::to_string(o.klassenZeichen - in - be) + " missing; read" +
                                   gelesen);
            }
        }
    }
    std::vector<double> meds;
    double lagMax = 0;
    std::array<unsigned long long, station::kNetzfehlerArten> verworfen{};
    unsigned long long verschoben = 0;
    std::string herkunft;
    for (auto& p : stationen) {
        p->sage("ende\n");
        for (std::string z; !(z = p->zeile()).empty() && z != "ende";) {
            double med = 0, max = 0;
            if (std::sscanf(z.c_str(), "rueckstand %lf %lf", &med, &max) == 2) {
                meds.push_back(med);
                lagMax = std::max(lagMax, max);
            } else if (z.rfind("herkunft ", 0) == 0 && herkunft.empty()) {
                herkunft = z.substr(9);
            } else if (z.rfind("verschoben ", 0) == 0) {
                verschoben += std::strtoull(z.c_str() + 11, nullptr, 10);
            } else if (z.rfind("verworfen", 0) == 0) {
                const char* c = z.c_str() + 9;
                for (std::size_t k = 0; k < verworfen.size(); ++k) {
                    char* ende = nullptr;
                    verworfen[k] += std::strtoull(c, &ende, 10);
                    c = ende;
                }
            }
        }
    }
    std::printf("\nclass: %d stations, one a PC, at %d bit/s, each in turn sending %d characters "
                "to all (%d texts, each to %d listeners); started and all heard in %.1f s\n",
                n, o.klassenRate, o.klassenZeichen, n, n - 1, anlauf);
    std::printf("  received: %d characters expected, %d intact, %d damaged, %d missing; "
                "collisions %d\n",
                n * (n - 1) * o.klassenZeichen, intakt, beschaedigt, fehlend, kollisionen);
    for (const std::string& z : schaeden)
        std::printf("    %s\n", z.c_str());
    std::printf("  samples dropped by the stations, by reason:");
    for (std::size_t k = 1; k < verworfen.size(); ++k)
        std::printf(" %llu", verworfen[k]);
    std::printf("; samples that came after the readers' horizon, moved later: %llu\n", verschoben);
    std::printf("  CPU per station, ms per s, median (max): idle %.2f (%.2f), listening %.2f "
                "(%.2f), sending %.2f (%.2f); right after joining %.2f (%.2f)\n",
                quantil(ruheCpu, 0.5), quantil(ruheCpu, 1.0), quantil(hoeren, 0.5),
                quantil(hoeren, 1.0), quantil(senden, 0.5), quantil(senden, 1.0),
                quantil(leerlauf, 0.5), quantil(leerlauf, 1.0));
    std::printf("  machine (2 cores shared with everything else on it): %.0f %% busy while the "
                "class was idle; load average %.2f before the class, %.2f while idle\n",
                cpu1.second > cpu0.second
                    ? 100.0 * (cpu1.first - cpu0.first) / (cpu1.second - cpu0.second)
                    : 0.0,
                last0, lastRuhe);
    std::printf("  reader lag: median %.1f ms, max %.1f ms\n", quantil(meds, 0.5), lagMax);
    std::printf("  origins as PC 0 shows them (stations, distinct names, the first): %s\n",
                herkunft.c_str());
    std::printf("  traffic per station, median (max):\n");
    auto zeile = [](const char* wer, const std::vector<double>& b, const std::vector<double>& p) {
        std::printf("    %-22s %8.0f (%8.0f) bytes/s %6.1f (%6.1f) packets/s\n", wer,
                    quantil(b, 0.5), quantil(b, 1.0), quantil(p, 0.5), quantil(p, 1.0));
    };
    zeile("idle, out", ruheBAus, ruhePAus);
    zeile("idle, in", ruheBEin, ruhePEin);
    zeile("sending, out", sendBAus, sendPAus);
    zeile("listening, out", hoerBAus, hoerPAus);
    zeile("listening, in", hoerBEin, hoerPEin);
    if (arten.Zaehlt()) {
        std::printf("  packets per second per station by kind, median (max):\n    %-16s", "");
        for (const char* a : kArtName)
            std::printf(" %17s", a);
        std::printf("\n");
        auto artZeile = [](const char* wer, const Artreihen& r) {
            std::printf("    %-16s", wer);
            for (std::size_t k = 0; k < kArten; ++k)
                std::printf("    %6.1f (%6.1f)", quantil(r.pakete[k], 0.5),
                            quantil(r.pakete[k], 1.0));
            std::printf("\n");
        };
        artZeile("idle, out", ruheArtAus);
        artZeile("idle, in", ruheArtEin);
        artZeile("sending, out", sendArtAus);
        artZeile("listening, out", hoerArtAus);
        artZeile("listening, in", hoerArtEin);
    }
    std::fflush(stdout);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const std::string_view rolle = argv[1];
        if (rolle == "--receiver" && argc == 7) {
            QCoreApplication app(argc, argv);
            platform::timeBeginPeriod(1);
            return empfangsStation(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                   std::atoi(argv[5]), std::atoi(argv[6]));
        }
        if (rolle == "--sender" && argc == 6) {
            QCoreApplication app(argc, argv);
            platform::timeBeginPeriod(1);
            return sendeStation(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                std::atoi(argv[5]));
        }
        if (rolle == "--noise" && argc == 6) {
            QCoreApplication app(argc, argv);
            return stoerStation(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                std::atoi(argv[5]));
        }
        if (rolle == "--driver" && argc == 4) {
            QCoreApplication app(argc, argv);
            return treiberStation(argv[2], std::atoi(argv[3]));
        }
#if BENCH_NETZ
        if (rolle == "--watcher" && argc == 4) {
            QCoreApplication app(argc, argv);
            return wachStation(argv[2], std::atoi(argv[3]));
        }
        if (rolle == "--class-station" && argc == 6) {
            QCoreApplication app(argc, argv);
            platform::timeBeginPeriod(1);
            return klassenStation(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                  std::atoi(argv[5]));
        }
#endif
        if (rolle == "--busy" && argc == 2) {
            static volatile unsigned long n = 0;
            for (;;)
                n = n + 1;
        }
    }
    QCoreApplication app(argc, argv);
    const Optionen o = lies(argc, argv);
#if !BENCH_NETZ
    if (o.netz) {
        std::fprintf(stderr, "bench_bus --netz: the network bus is not in this build\n");
        return 77;
    }
#endif
    const unsigned kerne = std::max(1U, std::thread::hardware_concurrency());
    // Busy loops as processes of their own, killed at the end.
    std::vector<std::unique_ptr<Prozess>> last;
    if (o.last)
        for (unsigned i = 0; i < kerne; ++i)
            last.push_back(std::make_unique<Prozess>(std::vector<std::string>{"--busy"}));
#if BENCH_NETZ
    netzlabor::Labor labor;
    if (o.netz) {
        const std::string warum = labor.Aufbauen(std::max({o.stationen, o.klasse, 2}), o.verlust);
        if (!warum.empty()) {
            std::fprintf(stderr, "bench_bus --netz: no test network: %s\n", warum.c_str());
            return 77;
        }
        gLabor = &labor;
        gUhren = o.uhren;
        gWindows = o.windows;
        // Every station binds to its PC's interface.
        setenv("BITLAUF_NETZ_SCHNITTSTELLE", netzlabor::Labor::kSchnittstelle, 1);
    }
#endif
    std::printf("cores %u, %d stations as processes (1 sender, %d receivers), %d characters, "
                "busy loops: %s, rates %s\n",
                kerne, o.stationen, o.stationen - 1, o.zeichen, o.last ? "one per core" : "none",
                o.parallel ? "at once" : "one after another");
    if (o.netz) {
        std::string uhren;
        for (const int u : o.uhren)
            uhren += (uhren.empty() ? "" : ",") + std::to_string(u);
        std::printf("network bus: each station on a PC of its own (namespaces), %.1f %% of the "
                    "packets dropped, monotonic clocks ahead by %s s in turn\n",
                    o.verlust, uhren.c_str());
        if (!o.windows.empty())
            std::printf("the second PC's station: the Windows build under Wine (%s)\n",
                        o.windows.c_str());
    }
    if (o.stoerung > 0 && o.netz)
        std::printf("noise: on the virtual bus only, none on the network bus\n");
    else if (o.stoerung > 0)
        std::printf("noise: %d pulses a minute on average, each %d hundredths of a bit time\n",
                    o.stoerung, o.stoerLaenge);
    std::printf("moved: how often the sender's schedule moved on, late beyond the readers' "
                "margin; idle CPU: a receiving station's process before the text, ms per s; "
                "lag: how long after a frame's last bit was due its reader read it (ms)\n");
    std::printf(" bit/s    T   sent  intact  damaged  missing  coll.  moved  idle CPU   lag med  "
                " lag max      time\n");
    std::fflush(stdout);

    std::vector<Lauf> laeufe;
    for (const int baud : o.raten)
        laeufe.push_back({baud,
                          std::string(o.netz ? "netz:" : "") + busName(std::to_string(baud)),
                          nullptr,
                          {},
                          0});
    if (o.parallel) {
        for (Lauf& l : laeufe)
            starte(l, o);
        for (Lauf& l : laeufe)
            zeige(l.baud, sammle(l, o));
    } else {
        for (Lauf& l : laeufe) {
            starte(l, o);
            zeige(l.baud, sammle(l, o));
        }
    }
    messeToetungen(o);
#if BENCH_NETZ
    if (o.netz)
        klasse(o);
#endif
    return 0;
}
