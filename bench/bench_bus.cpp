// Bus benchmark: stations as separate processes on a virtual bus, one of
// them sending a text to every station, at each rate. Prints figures;
// asserts nothing about time.
//
//   bench_bus [--chars N] [--rates 1000,500,...] [--stations K] [--load]
//             [--parallel] [--kills N]
//
// --load starts a busy loop on every core for the whole run; --parallel runs
// the rates at once, each on a bus of its own; --kills measures how soon the
// line is free after a station driving it on is killed, N times.

#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "platform/thread.h"
#include "uAufzeichnung.h"
#include "uUtil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using station::Zeit;

struct Optionen
{
    int zeichen = 1000;
    std::vector<int> raten{1000, 500, 333, 250, 200, 167, 125, 100, 63, 50, 20, 10};
    int stationen = 3;
    bool last = false;
    bool parallel = false;
    int toetungen = 5;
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
        } else {
            std::fprintf(stderr,
                         "usage: %s [--chars N] [--rates a,b,...] [--stations K] [--load] "
                         "[--parallel] [--kills N]\n",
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

double prozessCpuMs()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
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

// A receiving station: reports its idle CPU, then every frame delivered with
// how far behind real time its last bit was read; ends after a quiet spell.
int empfangsStation(const std::string& bus, int adresse, int baud, int zeichen)
{
    TNetzHW netz;
    netz.OeffneBus(bus);
    auto* e = new TEmpfaenger;
    e->SetzeBaud(baud);
    e->SetzeEigeneAdresse(static_cast<std::uint8_t>(adresse));
    e->SetzeNetz(&netz);
    std::vector<std::string> rahmen;
    std::vector<double> rueckstand;
    Zeit letzter = netz.Jetzt();
    e->OnEmpfang = [&] {
        const Zeit jetzt = netz.Jetzt();
        const Zeit takt = e->HoleRahmenTakt();
        rueckstand.push_back(
            static_cast<double>(jetzt - e->HoleRahmenStart() - 20 * takt - takt / 2) / 1e6);
        std::string t = e->HoleText();
        if (!t.empty())
            rahmen.push_back(std::move(t));
        letzter = jetzt;
    };
    bool geendet = false;
    e->OnTerminate = [&] { geendet = true; };
    e->Start();

    // Idle: the whole process's CPU over two seconds, its main thread in the
    // event loop as a station window's is.
    auto warte = [](int ms) {
        QEventLoop schleife;
        QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
        schleife.exec();
    };
    warte(200);
    const double cpu0 = prozessCpuMs();
    const Zeit t0 = netz.Jetzt();
    warte(2000);
    const double leerlauf =
        (prozessCpuMs() - cpu0) / (static_cast<double>(netz.Jetzt() - t0) / 1e9);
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
    for (const std::string& r : rahmen) {
        std::printf("rahmen ");
        for (const char c : r)
            std::printf("%02x", static_cast<unsigned char>(c));
        std::printf("\n");
    }
    std::printf("ende\n");
    std::fflush(stdout);
    return 0;
}

// The sending station: sends its text to 15 when told (a line on stdin),
// reports its collisions.
int sendeStation(const std::string& bus, int baud, int zeichen)
{
    TNetzHW netz;
    netz.OeffneBus(bus);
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

// A station that drives the line on and waits to be killed.
int treiberStation(const std::string& bus)
{
    auto* netz = new TNetzHW; // never freed: the process is killed
    netz->OeffneBus(bus);
    netz->SetzeLeitung(true);
    std::printf("an\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

// --- The parent ------------------------------------------------------------

struct Prozess
{
    pid_t pid = -1;
    int aus = -1; // its stdout
    int ein = -1; // its stdin
    std::string puffer;

    explicit Prozess(const std::vector<std::string>& argumente)
    {
        int o[2], i[2];
        if (pipe(o) != 0 || pipe(i) != 0)
            return;
        const std::string programm = QCoreApplication::applicationFilePath().toStdString();
        std::vector<std::string> args = argumente;
        args.insert(args.begin(), programm);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(o[1], STDOUT_FILENO);
            dup2(i[0], STDIN_FILENO);
            close(o[0]);
            close(o[1]);
            close(i[0]);
            close(i[1]);
            execv(programm.c_str(), argv.data());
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
        for (;;) {
            const std::size_t nl = puffer.find('\n');
            if (nl != std::string::npos) {
                std::string z = puffer.substr(0, nl);
                puffer.erase(0, nl + 1);
                return z;
            }
            char b[4096];
            const ssize_t n = read(aus, b, sizeof b);
            if (n <= 0)
                return {};
            puffer.append(b, static_cast<std::size_t>(n));
        }
    }
    void sage(const char* text)
    {
        if (write(ein, text, std::strlen(text)) < 0) {
        }
    }
};

struct Ergebnis
{
    int gesendet = 0;
    int intakt = 0, beschaedigt = 0, fehlend = 0; // the worst receiver
    int kollisionen = 0;
    int verschoben = 0;                // the sender's schedule moved on
    double leerlaufCpu = 0;            // ms per s, the worst station
    double rueckMed = 0, rueckMax = 0; // ms
    double sekunden = 0;
};

// Aligns the delivered frames with the text: a frame matching one of the next
// few characters is intact (those skipped are missing); any other frame
// counts as damaged.
void zaehle(const std::string& text, const std::vector<std::string>& rahmen, int& intakt,
            int& beschaedigt)
{
    intakt = beschaedigt = 0;
    std::size_t pos = 0;
    for (const std::string& f : rahmen) {
        std::size_t j = pos;
        while (f.size() == 1 && j < text.size() && j < pos + 4 && text[j] != f[0])
            ++j;
        if (f.size() == 1 && j < text.size() && j < pos + 4) {
            ++intakt;
            pos = j + 1;
        } else {
            ++beschaedigt;
            ++pos;
        }
    }
}

struct Lauf
{
    int baud;
    std::string bus;
    std::unique_ptr<Prozess> sender;
    std::vector<std::unique_ptr<Prozess>> empfaenger;
    Zeit beginn = 0;
};

void starte(Lauf& lauf, const Optionen& o)
{
    const std::string b = std::to_string(lauf.baud), z = std::to_string(o.zeichen);
    station::entferneBus(lauf.bus);
    lauf.sender = std::make_unique<Prozess>(std::vector<std::string>{"--sender", lauf.bus, b, z});
    for (int i = 1; i < o.stationen; ++i)
        lauf.empfaenger.push_back(std::make_unique<Prozess>(
            std::vector<std::string>{"--receiver", lauf.bus, std::to_string(3 + i), b, z}));
    lauf.sender->zeile();
    for (auto& e : lauf.empfaenger)
        e->zeile();
    lauf.beginn = station::jetzt();
    lauf.sender->sage("los\n");
}

Ergebnis sammle(Lauf& lauf, const Optionen& o)
{
    Ergebnis e;
    e.gesendet = o.zeichen;
    const std::string text = textFuer(o.zeichen);
    for (std::string z; !(z = lauf.sender->zeile()).empty() && z != "ende";)
        if (z.rfind("kollisionen ", 0) == 0)
            e.kollisionen = std::atoi(z.c_str() + 12);
        else if (z.rfind("verschoben ", 0) == 0)
            e.verschoben = std::atoi(z.c_str() + 11);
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
        int intakt = 0, beschaedigt = 0;
        zaehle(text, rahmen, intakt, beschaedigt);
        e.intakt = std::min(e.intakt, intakt);
        e.beschaedigt = std::max(e.beschaedigt, beschaedigt);
        e.fehlend = std::max(e.fehlend, std::max(0, o.zeichen - intakt - beschaedigt));
    }
    e.rueckMed = quantil(meds, 0.5);
    e.sekunden = static_cast<double>(station::jetzt() - lauf.beginn) / 1e9;
    lauf.sender.reset();
    lauf.empfaenger.clear();
    station::entferneBus(lauf.bus);
    return e;
}

void zeige(int baud, const Ergebnis& e)
{
    std::printf("%6d %4d %6d %7d %8d %8d %6d %6d %9.2f %9.1f %9.1f %8.1fs\n", baud, Bitzeit(baud),
                e.gesendet, e.intakt, e.beschaedigt, e.fehlend, e.kollisionen, e.verschoben,
                e.leerlaufCpu, e.rueckMed, e.rueckMax, e.sekunden);
    std::fflush(stdout);
}

void messeToetungen(const Optionen& o)
{
    if (o.toetungen == 0)
        return;
    const std::string bus = "bench-" + std::to_string(getpid()) + "-kill";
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
        Prozess t({"--driver", bus});
        t.zeile();
        const Zeit kill0 = station::jetzt();
        kill(t.pid, SIGKILL);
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

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const std::string_view rolle = argv[1];
        if (rolle == "--receiver" && argc == 6) {
            QCoreApplication app(argc, argv);
            platform::timeBeginPeriod(1);
            return empfangsStation(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                   std::atoi(argv[5]));
        }
        if (rolle == "--sender" && argc == 5) {
            QCoreApplication app(argc, argv);
            platform::timeBeginPeriod(1);
            return sendeStation(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        }
        if (rolle == "--driver" && argc == 3) {
            QCoreApplication app(argc, argv);
            return treiberStation(argv[2]);
        }
    }
    QCoreApplication app(argc, argv);
    const Optionen o = lies(argc, argv);
    const long kerne = sysconf(_SC_NPROCESSORS_ONLN);
    std::vector<pid_t> last;
    if (o.last) {
        for (long i = 0; i < kerne; ++i) {
            const pid_t p = fork();
            if (p == 0) {
                static volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            last.push_back(p);
        }
    }
    std::printf("cores %ld, %d stations as processes (1 sender, %d receivers), %d characters, "
                "busy loops: %s, rates %s\n",
                kerne, o.stationen, o.stationen - 1, o.zeichen, o.last ? "one per core" : "none",
                o.parallel ? "at once" : "one after another");
    std::printf("moved: how often the sender's schedule moved on, late beyond the readers' "
                "margin; idle CPU: a receiving station's process before the text, ms per s; "
                "lag: how long after a frame's last bit was due its reader read it (ms)\n");
    std::printf(" bit/s    T   sent  intact  damaged  missing  coll.  moved  idle CPU   lag med  "
                " lag max      time\n");
    std::fflush(stdout);

    std::vector<Lauf> laeufe;
    for (const int baud : o.raten)
        laeufe.push_back({baud,
                          "bench-" + std::to_string(getpid()) + "-" + std::to_string(baud),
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
    for (const pid_t p : last) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    return 0;
}
