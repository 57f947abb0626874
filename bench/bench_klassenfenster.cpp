// Class window benchmark: many stations on one virtual bus take turns at
// sending, and the class window watches them, its line picture redrawing
// some 30 times a second. Prints the window process's CPU (all its threads:
// reading the record, counting, drawing) in % of a core and in ms per
// second, the redraws a second and the time a redraw takes. Asserts nothing.
//
//   bench_klassenfenster [--stations K] [--rate R] [--seconds N] [--bild FILE]
//
// The stations (default 30) run in one child process (this program again),
// each with a line of its own on the bus, sending three characters to the
// next in turn at R bit/s (default 1000), so every lane of the window has
// frames. The window runs offscreen unless a display is chosen. --bild saves
// the line picture with its lanes at the end (PNG or SVG by the name).

#include "mTNetzHW.h"
#include "mTSender.h"
#include "platform/dialogs.h"
#include "platform/thread.h"
#include "uAufzeichnung.h"
#include "uKlassenfenster.h"
#include "uKlassenstand.h"
#include "uLeitungsbild.h"
#include "uLeitungsdiagramm.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    int stationen = 30;
    int rate = 1000;
    int sekunden = 20;
    QString bild;
};

Optionen lies(int argc, char** argv)
{
    Optionen o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hatWert = i + 1 < argc;
        if (a == "--stations" && hatWert) {
            o.stationen = std::clamp(std::atoi(argv[++i]), 1, 60);
        } else if (a == "--rate" && hatWert) {
            o.rate = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--seconds" && hatWert) {
            o.sekunden = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--bild" && hatWert) {
            o.bild = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--stations K] [--rate R] [--seconds N] [--bild FILE]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    return o;
}

// The CPU time this process has used, user and system, in ms.
double prozessCpuMs()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

void laufe(int ms)
{
    QEventLoop schleife;
    QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
    schleife.exec();
}

// The stations, in the child: each a line of its own on the bus; one sends
// at a time, the next when it is done, until bis.
int alsStationen(const std::string& bus, int anzahl, int rate, Zeit bis)
{
    std::vector<std::unique_ptr<TNetzHW>> netze;
    for (int k = 0; k < anzahl; ++k) {
        netze.push_back(std::make_unique<TNetzHW>());
        netze.back()->OeffneBus(bus);
    }
    for (int k = 0; station::jetzt() < bis; k = (k + 1) % anzahl) {
        bool ende = false;
        auto* s = new TSender;
        s->SetzeBaud(rate);
        s->SetzeQuelle(static_cast<std::uint8_t>(1 + k % 14));
        s->SetzeZiel(static_cast<std::uint8_t>(1 + (k + 1) % 14));
        s->SetzeNetz(netze[static_cast<std::size_t>(k)].get());
        s->SetzeText("ab" + std::string(1, static_cast<char>('A' + k % 26)));
        s->OnTerminate = [&ende] { ende = true; };
        s->Start();
        platform::waitWhileServing([&] { return ende; }, -1);
    }
    return 0;
}

pid_t starteStationen(const char* programm, const std::string& bus, int anzahl, int rate, Zeit bis)
{
    const std::string a = std::to_string(anzahl), r = std::to_string(rate), b = std::to_string(bis);
    // The program's path, read before the fork: under valgrind, which
    // answers for /proc/self/exe only when asked, exec'ing that link would
    // start valgrind's tool instead of the stations.
    std::array<char, 4096> pfad{};
    if (readlink("/proc/self/exe", pfad.data(), pfad.size() - 1) <= 0)
        std::strcpy(pfad.data(), "/proc/self/exe");
    const pid_t pid = fork();
    if (pid == 0) {
        execl(pfad.data(), programm, "--als-stationen", bus.c_str(), a.c_str(), r.c_str(),
              b.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

struct Messung
{
    Zeit wand;
    double cpuMs;
    std::int64_t bilder;
    std::int64_t zeichenzeit;
};

Messung miss(const station::TKlassenfenster& f)
{
    return {station::jetzt(), prozessCpuMs(), f.FLeitung->Bilder(), f.FLeitung->Zeichenzeit()};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string_view(argv[1]) == "--als-stationen") {
        QCoreApplication app(argc, argv);
        return alsStationen(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoll(argv[5]));
    }
    const Optionen o = lies(argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::Application app(argc, argv, QStringLiteral("Bitlauf"));
    platform::setMessagePresenter([](platform::MessageKind, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });

    const std::string bus = "bench-klasse-" + std::to_string(getpid());
    station::entferneBus(bus);
    station::TKlassenfenster fenster(QStringLiteral("sim:") + QString::fromStdString(bus));
    if (!fenster.Fehler().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(fenster.Fehler()));
        return 1;
    }
    fenster.resize(1280, 1000);
    fenster.show();

    const Zeit ende = station::jetzt() + static_cast<Zeit>(o.sekunden + 30) * 1'000'000'000;
    const pid_t kind = starteStationen(argv[0], bus, o.stationen, o.rate, ende);
    std::printf("%d stations at %d bit/s on bus %s, sending in turns; the class window "
                "offscreen\n",
                o.stationen, o.rate, bus.c_str());
    std::fflush(stdout);
    // Until every station has sent once: all lanes are there.
    const Zeit frist = station::jetzt() + 60'000'000'000;
    while (static_cast<int>(fenster.Stand().Stationen().size()) < o.stationen ||
           std::any_of(fenster.Stand().Stationen().begin(), fenster.Stand().Stationen().end(),
                       [](const station::Stationsstand& s) { return s.gesendet == 0; })) {
        if (station::jetzt() > frist)
            break;
        laufe(200);
    }
    std::printf("stations heard: %zu, lanes: %zu\n", fenster.Stand().Stationen().size(),
                fenster.FLeitung->pbDiagramm->Spuren().size());
    std::fflush(stdout);

    std::printf("\n  t(s)  process CPU  ms/s  redraws/s  ms/redraw  frames kept\n");
    const Messung start = miss(fenster);
    Messung vorher = start;
    for (int s = 5; s <= o.sekunden; s += 5) {
        laufe(5000);
        const Messung m = miss(fenster);
        const double dt = static_cast<double>(m.wand - vorher.wand) / 1e9;
        const double bilder = static_cast<double>(m.bilder - vorher.bilder);
        std::printf(
            "  %4d  %10.1f%%  %4.0f  %9.1f  %9.2f  %11zu\n", s,
            (m.cpuMs - vorher.cpuMs) / dt / 10.0, (m.cpuMs - vorher.cpuMs) / dt, bilder / dt,
            static_cast<double>(m.zeichenzeit - vorher.zeichenzeit) / 1e6 / std::max(1.0, bilder),
            fenster.FLeitung->Verlauf().Rahmen().size());
        std::fflush(stdout);
        vorher = m;
    }
    const double dt = static_cast<double>(vorher.wand - start.wand) / 1e9;
    const double bilder = static_cast<double>(vorher.bilder - start.bilder);
    std::printf("\nclass window, %d stations, %.0f s: %.1f %% of a core (%.0f ms per s), "
                "%.1f redraws/s, %.2f ms a redraw\n",
                o.stationen, dt, (vorher.cpuMs - start.cpuMs) / dt / 10.0,
                (vorher.cpuMs - start.cpuMs) / dt, bilder / dt,
                static_cast<double>(vorher.zeichenzeit - start.zeichenzeit) / 1e6 /
                    std::max(1.0, bilder));
    const station::Zaehler& z = fenster.FLeitung->Verlauf().Zaehlerstand();
    std::printf("counted: %lld frames, %lld damaged, %lld collisions\n",
                static_cast<long long>(z.rahmen), static_cast<long long>(z.beschaedigt),
                static_cast<long long>(z.kollisionen));

    if (!o.bild.isEmpty() && !fenster.FLeitung->SpeichereBild(o.bild))
        std::fprintf(stderr, "cannot save %s\n", qPrintable(o.bild));

    kill(kind, SIGTERM);
    waitpid(kind, nullptr, 0);
    station::entferneBus(bus);
    return 0;
}
