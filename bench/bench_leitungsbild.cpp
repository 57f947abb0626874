// Line window benchmark: three stations on a virtual bus send in turns at
// 1000 bit/s, so the line carries frames without a pause; this process is
// one of them and opens its line window after a while. Prints the redraws a
// second, the CPU of this process and of its main thread with the window
// closed and open, and the memory as the window runs. Asserts nothing.
//
//   bench_leitungsbild [--seconds N] [--closed S] [--rate R] [--stations K]
//                      [--collide] [--shot FILE]
//
// The other stations run as child processes (this program again). With
// --collide every station sends whenever it is idle, so frames collide.
// --shot saves the screen's window after the run (needs a real display).

#include "mTNetzHW.h"
#include "platform/dialogs.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "uBitlauf.h"
#include "uLeitungsbild.h"
#include "uUtil.h"

#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using station::Zeit;

struct Optionen
{
    int sekunden = 90; // window open; more than the 65 s the window keeps
    int geschlossen = 15;
    int rate = 1000;
    int stationen = 3;
    bool kollisionen = false;
    std::string bild;
};

const char* const kText = "Bitlauf zeigt die Leitung.";

// Each station's turn: the preamble and the text, the 100 ms by which a
// sender's end report follows the record, and a little room.
Zeit zugDauer(int rate)
{
    const Zeit bit = BitzeitNs(std::max(1, rate));
    return (41 + 24 * static_cast<Zeit>(std::strlen(kText)) + 5) * bit + 300 * station::kMs;
}

Zeit jetzt()
{
    return station::jetzt();
}

double cpuProzess()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The CPU time of the thread that calls it.
double cpuThread()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long rssKiB()
{
    std::ifstream statm("/proc/self/statm");
    long groesse = 0;
    long resident = 0;
    statm >> groesse >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void laufe(int ms)
{
    QEventLoop schleife;
    QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
    schleife.exec();
}

void waehle(TForm1& w, int rate)
{
    const int index = w.cbBaud->findText(QString::number(rate));
    w.cbBaud->setCurrentIndex(index);
    emit w.cbBaud->activated(index);
}

// Sends kText in the station's turn (or whenever idle, when colliding).
class Zugfolge : public QObject
{
public:
    Zugfolge(TForm1& w, Zeit t0, int platz, int plaetze, bool immer, Zeit zug)
        : FW(w), FT0(t0), FPlatz(platz), FPlaetze(plaetze), FImmer(immer), FZug(zug)
    {
        w.mSend->SetText(kText);
        connect(&FTakt, &QTimer::timeout, this, [this] { Pruefe(); });
        FTakt.start(5);
    }

private:
    void Pruefe()
    {
        if (FW.FSendetGerade || !FW.bSende->isEnabled())
            return;
        const Zeit seit = jetzt() - FT0;
        if (seit < 0)
            return;
        const Zeit zug = seit / FZug;
        if (FImmer || (zug % FPlaetze == FPlatz && zug != FLetzterZug)) {
            FLetzterZug = zug;
            FW.bSende->click();
        }
    }

    TForm1& FW;
    QTimer FTakt;
    Zeit FT0;
    Zeit FPlatz;
    Zeit FPlaetze;
    bool FImmer;
    Zeit FZug;
    Zeit FLetzterZug = -1;
};

// A station of the bus in a child process, until bis.
int alsStation(int argc, char** argv)
{
    if (argc < 8)
        return 2;
    platform::Application app(argc, argv, QStringLiteral("Bitlauf"));
    platform::setTonePlayer([](unsigned, unsigned) {});
    const int adresse = std::atoi(argv[2]);
    const Zeit t0 = std::atoll(argv[3]);
    const int platz = std::atoi(argv[4]);
    const int plaetze = std::atoi(argv[5]);
    const Zeit bis = std::atoll(argv[6]);
    const int rate = std::atoi(argv[7]);
    const bool immer = argc > 8 && std::string_view(argv[8]) == "immer";
    Form1 = new TForm1;
    waehle(*Form1, rate);
    Form1->eEAdr->setText(QString::number(adresse));
    Zugfolge folge(*Form1, t0, platz, plaetze, immer, zugDauer(rate));
    laufe(static_cast<int>(std::max<Zeit>(0, bis - jetzt()) / station::kMs));
    delete Form1;
    return 0;
}

pid_t starteStation(const std::vector<std::string>& argumente)
{
    std::vector<char*> argv;
    for (const std::string& a : argumente)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    return pid;
}

Optionen lies(int argc, char** argv)
{
    Optionen o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hatWert = i + 1 < argc;
        if (a == "--seconds" && hatWert) {
            o.sekunden = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--closed" && hatWert) {
            o.geschlossen = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--rate" && hatWert) {
            o.rate = std::atoi(argv[++i]);
        } else if (a == "--stations" && hatWert) {
            o.stationen = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--collide") {
            o.kollisionen = true;
        } else if (a == "--shot" && hatWert) {
            o.bild = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--closed S] [--rate R] [--stations K] "
                         "[--collide] [--shot FILE]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    return o;
}

struct Messung
{
    double wand;
    double prozess;
    double haupt;
    std::int64_t bilder;
    std::int64_t zeichenzeit;
};

Messung miss(const TForm1& w)
{
    const station::TLeitungsbild* bild = w.FLeitungsbild;
    return {static_cast<double>(jetzt()) / 1e9, cpuProzess(), cpuThread(),
            bild != nullptr ? bild->Bilder() : 0, bild != nullptr ? bild->Zeichenzeit() : 0};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--station")
        return alsStation(argc, argv);
    const Optionen o = lies(argc, argv);

    const std::string bus = "bench-leitung-" + std::to_string(getpid());
    setenv("BITLAUF_COM1", ("sim:" + bus).c_str(), 1);
    platform::Application app(argc, argv, QStringLiteral("Bitlauf"));
    platform::setTonePlayer([](unsigned, unsigned) {});
    platform::setMessagePresenter([](platform::MessageKind, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });

    const Zeit t0 = jetzt() + 2 * station::TLeitungsverlauf::kSekunde;
    const Zeit ende = t0 + static_cast<Zeit>(o.geschlossen + o.sekunden + 3) *
                               station::TLeitungsverlauf::kSekunde;
    std::vector<pid_t> kinder;
    for (int k = 1; k < o.stationen; ++k) {
        kinder.push_back(
            starteStation({argv[0], "--station", std::to_string(3 + k), std::to_string(t0),
                           std::to_string(k), std::to_string(o.stationen), std::to_string(ende),
                           std::to_string(o.rate), o.kollisionen ? "immer" : "zug"}));
    }

    Form1 = new TForm1;
    TForm1& w = *Form1;
    w.show();
    waehle(w, o.rate);
    Zugfolge folge(w, t0, 0, o.stationen, o.kollisionen, zugDauer(o.rate));
    // The receive memo takes a character a frame into one long paragraph,
    // whose layout grows with it: emptied now and then, so that the station
    // costs the same all along and the difference is the window's.
    QTimer leeren;
    QObject::connect(&leeren, &QTimer::timeout, &w, [&w] { w.bLoescheClick(); });
    leeren.start(2000);

    std::printf("%d stations at %d bit/s on bus %s, %s\n", o.stationen, o.rate, bus.c_str(),
                o.kollisionen ? "each sending whenever idle" : "sending in turns");
    laufe(static_cast<int>(std::max<Zeit>(0, t0 - jetzt()) / station::kMs) + 1000);

    const Messung a = miss(w);
    laufe(o.geschlossen * 1000);
    const Messung b = miss(w);

    w.bLeitung->click();
    station::TLeitungsbild& bild = *w.FLeitungsbild;
    std::printf("\n  t(s)  redraws/s  process CPU  main thread  RSS (MiB)  edges  frames  reads  "
                "collisions  damaged  rows\n");
    Messung vorher = miss(w);
    const Messung start = vorher;
    const long rssStart = rssKiB();
    long rssMax = rssStart;
    for (int s = 5; s <= o.sekunden; s += 5) {
        laufe(5000);
        const Messung m = miss(w);
        const double dt = m.wand - vorher.wand;
        const auto& v = bild.Verlauf();
        rssMax = std::max(rssMax, rssKiB());
        std::printf(
            "  %4d  %9.1f  %10.1f%%  %10.1f%%  %9.1f  %5zu  %6zu  %5zu  %10zu  %7lld  %4d\n", s,
            static_cast<double>(m.bilder - vorher.bilder) / dt,
            100.0 * (m.prozess - vorher.prozess) / dt, 100.0 * (m.haupt - vorher.haupt) / dt,
            static_cast<double>(rssKiB()) / 1024.0, v.Flanken().size(), v.Rahmen().size(),
            v.Lesungen().size(), v.Kollisionen().size(),
            static_cast<long long>(v.Zaehlerstand().beschaedigt),
            bild.lvRahmen->model()->rowCount());
        std::fflush(stdout);
        vorher = m;
    }
    const Messung z = vorher;

    const double zu = b.wand - a.wand;
    const double offen = z.wand - start.wand;
    const double prozessZu = 100.0 * (b.prozess - a.prozess) / zu;
    const double prozessOffen = 100.0 * (z.prozess - start.prozess) / offen;
    const double hauptZu = 100.0 * (b.haupt - a.haupt) / zu;
    const double hauptOffen = 100.0 * (z.haupt - start.haupt) / offen;
    const auto& zaehler = bild.Verlauf().Zaehlerstand();
    std::printf("\nwindow closed, %.0f s: process %.1f %% of a core, main thread %.1f %%\n", zu,
                prozessZu, hauptZu);
    std::printf(
        "window open,  %.0f s: process %.1f %% of a core, main thread %.1f %%, %.1f redraws/s\n",
        offen, prozessOffen, hauptOffen, static_cast<double>(z.bilder - start.bilder) / offen);
    std::printf("the window's cost: %.1f %% of a core (process), %.1f %% (main thread)\n",
                prozessOffen - prozessZu, hauptOffen - hauptZu);
    std::printf("drawing the diagram: %.2f ms a redraw on average\n",
                static_cast<double>(z.zeichenzeit - start.zeichenzeit) / 1e6 /
                    static_cast<double>(std::max<std::int64_t>(1, z.bilder - start.bilder)));
    std::printf("memory: %.1f MiB when the window opened, %.1f MiB at most\n",
                static_cast<double>(rssStart) / 1024.0, static_cast<double>(rssMax) / 1024.0);
    std::printf(
        "counted: %lld frames, %lld for this station, %lld damaged, %lld collisions\n",
        static_cast<long long>(zaehler.rahmen), static_cast<long long>(zaehler.fuerDieseStation),
        static_cast<long long>(zaehler.beschaedigt), static_cast<long long>(zaehler.kollisionen));

    if (!o.bild.empty()) {
        if (QScreen* schirm = QGuiApplication::primaryScreen())
            schirm->grabWindow(0).save(QString::fromStdString(o.bild));
    }

    for (const pid_t kind : kinder)
        waitpid(kind, nullptr, 0);
    delete Form1;
    Form1 = nullptr;
    station::entferneBus(bus);
    return 0;
}
