// Bus benchmark: stations on a virtual bus, one sending a long text at each
// rate. Prints figures; asserts nothing about time.
//
//   bench_bus [--chars N] [--rates 1000,500,...] [--stations K]
//             [--spin-us U] [--no-period]

#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "platform/thread.h"
#include "uUtil.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Optionen
{
    int zeichen = 1000;
    std::vector<int> raten{1000, 500, 333, 250, 200, 167, 125, 100};
    int stationen = 3;
    int spinUs = -1;
    bool periode = true;
};

Optionen lies(int argc, char** argv)
{
    Optionen o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hatWert = i + 1 < argc;
        if (a == "--chars" && hatWert) {
            o.zeichen = std::atoi(argv[++i]);
        } else if (a == "--rates" && hatWert) {
            o.raten.clear();
            std::string liste = argv[++i];
            for (std::size_t pos = 0; pos <= liste.size();) {
                const std::size_t komma = std::min(liste.find(',', pos), liste.size());
                if (komma > pos)
                    o.raten.push_back(std::atoi(liste.substr(pos, komma - pos).c_str()));
                pos = komma + 1;
            }
        } else if (a == "--stations" && hatWert) {
            o.stationen = std::max(2, std::atoi(argv[++i]));
        } else if (a == "--spin-us" && hatWert) {
            o.spinUs = std::atoi(argv[++i]);
        } else if (a == "--no-period") {
            o.periode = false;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--chars N] [--rates a,b,...] [--stations K] [--spin-us U] "
                         "[--no-period]\n",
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

// Timestamps every drive; only the sending thread writes, the main thread
// reads after the sender's end report.
class MessLeitung : public TNetzHW
{
public:
    std::vector<Clock::time_point> zeiten;
    void SetzeLeitung(bool level) override
    {
        TNetzHW::SetzeLeitung(level);
        if (zeiten.size() < zeiten.capacity())
            zeiten.push_back(Clock::now());
    }
};

class Messfaden : public platform::TThread
{
public:
    std::function<void(Messfaden&)> koerper;
    using TThread::SleepUntil;

protected:
    void Execute() override { koerper(*this); }
};

void laufeFaden(const std::function<void(Messfaden&)>& koerper)
{
    Messfaden f;
    f.koerper = koerper;
    f.Start();
    f.WaitFor();
}

// How long Sleep(1) and SleepUntil(+1 ms) really take, on a thread created
// after the timer setting.
void messeSchlaf(bool periode)
{
    if (periode)
        platform::timeBeginPeriod(1);
    std::vector<double> schlaf, bis;
    laufeFaden([&](Messfaden& f) {
        for (int i = 0; i < 2000; ++i) {
            const auto a = Clock::now();
            platform::Sleep(1);
            schlaf.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
        }
        for (int i = 0; i < 2000; ++i) {
            const auto a = Clock::now();
            const auto frist = a + std::chrono::milliseconds(1);
            f.SleepUntil(frist, true);
            bis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - frist).count());
        }
    });
    if (periode)
        platform::timeEndPeriod(1);
    std::printf("Sleep(1) %-14s median %.3f ms  p99 %.3f ms  max %.3f ms\n",
                periode ? "with period:" : "without period:", quantil(schlaf, 0.5),
                quantil(schlaf, 0.99), quantil(schlaf, 1.0));
    std::printf("SleepUntil +1 ms late by (spin %lld us) %-14s median %.4f ms  p99 %.4f ms\n",
                static_cast<long long>(platform::spinMargin().count()),
                periode ? "with period:" : "without period:", quantil(bis, 0.5),
                quantil(bis, 0.99));
}

struct Station
{
    std::unique_ptr<MessLeitung> netz = std::make_unique<MessLeitung>();
    TEmpfaenger* empfaenger = nullptr;
    std::vector<std::string> frames; // main thread only
};

struct Ergebnis
{
    int intaktMin = 0;
    int beschaedigtMax = 0;
    int fehlendMax = 0;
    double fehlerMedian = 0, fehlerP99 = 0, fehlerMax = 0;
    double leerlaufCpu = 0;
    double sekunden = 0;
};

Ergebnis messeRate(int baud, const Optionen& o, const std::string& bus)
{
    Ergebnis e;
    const int vorher = platform::TThread::RunningCount();
    std::vector<std::unique_ptr<Station>> stationen;
    for (int i = 0; i < o.stationen; ++i) {
        auto s = std::make_unique<Station>();
        s->netz->OeffneBus(bus);
        s->empfaenger = new TEmpfaenger;
        platform::SetThreadPriorityBoost(*s->empfaenger, true);
        s->empfaenger->SetzeBaud(baud);
        s->empfaenger->SetzeEigeneAdresse(static_cast<std::uint8_t>(3 + i));
        s->empfaenger->SetzeNetz(s->netz.get());
        Station* roh = s.get();
        TEmpfaenger* emp = s->empfaenger;
        s->empfaenger->OnEmpfang = [roh, emp] {
            std::string t = emp->HoleText();
            if (!t.empty())
                roh->frames.push_back(std::move(t));
        };
        s->empfaenger->Start();
        stationen.push_back(std::move(s));
    }

    // Idle receivers: the whole process's CPU over one second, per receiver.
    {
        const double cpu0 = prozessCpuMs();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double wand = std::chrono::duration<double>(Clock::now() - t0).count();
        e.leerlaufCpu = (prozessCpuMs() - cpu0) / wand / o.stationen;
    }

    std::string text;
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,";
    for (int i = 0; i < o.zeichen; ++i)
        text += alphabet[i % (sizeof(alphabet) - 1)];

    MessLeitung& senderNetz = *stationen[0]->netz;
    senderNetz.zeiten.clear();
    senderNetz.zeiten.reserve(41 + 22 * text.size() + 4);
    bool ende = false;
    auto* s = new TSender;
    s->SetzeBaud(baud);
    s->SetzeZiel(15);
    s->SetzeQuelle(3);
    s->SetzeNetz(&senderNetz);
    s->SetzeText(text);
    s->OnEnde = [&ende] { ende = true; };
    platform::SetThreadPriorityBoost(*s, true);
    const auto start = Clock::now();
    s->Start();
    platform::waitWhileServing([&] { return ende; }, -1);
    // The last frame is handed over 22.5 bit times after its start bit.
    platform::waitWhileServing([] { return false; }, 3 * Bitzeit(baud) + 50);
    e.sekunden = std::chrono::duration<double>(Clock::now() - start).count();

    for (auto& st : stationen)
        st->empfaenger->Terminate();
    platform::waitWhileServing([&] { return platform::TThread::RunningCount() == vorher; }, -1);

    // Bit durations: each drive against the slot it was meant for.
    std::vector<int> schlitze;
    for (int i = 0; i < 41; ++i)
        schlitze.push_back(i);
    for (std::size_t f = 0; f < text.size(); ++f)
        for (int i = 0; i < 22; ++i)
            schlitze.push_back(41 + 24 * static_cast<int>(f) + i);
    const double takt = Bitzeit(baud);
    std::vector<double> fehler;
    const auto& z = senderNetz.zeiten;
    for (std::size_t i = 1; i < z.size() && i < schlitze.size(); ++i) {
        const double dauer = std::chrono::duration<double, std::milli>(z[i] - z[i - 1]).count();
        fehler.push_back(std::abs(dauer - (schlitze[i] - schlitze[i - 1]) * takt));
    }
    e.fehlerMedian = quantil(fehler, 0.5);
    e.fehlerP99 = quantil(fehler, 0.99);
    e.fehlerMax = quantil(fehler, 1.0);

    // Delivered frames aligned with the text: a frame matching one of the
    // next few characters is intact (those skipped are lost); any other
    // frame, with or without its damage mark, counts as damaged.
    e.intaktMin = o.zeichen;
    for (std::size_t i = 1; i < stationen.size(); ++i) {
        int intakt = 0, beschaedigt = 0;
        std::size_t pos = 0;
        for (const std::string& f : stationen[i]->frames) {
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
        e.intaktMin = std::min(e.intaktMin, intakt);
        e.beschaedigtMax = std::max(e.beschaedigtMax, beschaedigt);
        e.fehlendMax = std::max(e.fehlendMax, std::max(0, o.zeichen - intakt - beschaedigt));
    }
    return e;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Optionen o = lies(argc, argv);
    if (o.spinUs >= 0)
        platform::setSpinMargin(std::chrono::microseconds(o.spinUs));

    std::printf("cores online: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    messeSchlaf(false);
    messeSchlaf(true);
    if (o.periode)
        platform::timeBeginPeriod(1);

    const std::string bus = "bench-" + std::to_string(getpid());
    std::printf("\n%d stations, %d characters, timer period %s, spin margin %lld us\n", o.stationen,
                o.zeichen, o.periode ? "on" : "off",
                static_cast<long long>(platform::spinMargin().count()));
    std::printf("%6s %4s %8s %8s %8s %9s %9s %9s %10s %7s\n", "bit/s", "T", "intact", "damaged",
                "missing", "err med", "err p99", "err max", "idle CPU", "time");
    for (const int baud : o.raten) {
        if (baud < 1)
            continue;
        const Ergebnis e = messeRate(baud, o, bus);
        std::printf("%6d %4d %8d %8d %8d %7.3fms %7.3fms %7.3fms %7.0fms/s %6.1fs\n", baud,
                    Bitzeit(baud), e.intaktMin, e.beschaedigtMax, e.fehlendMax, e.fehlerMedian,
                    e.fehlerP99, e.fehlerMax, e.leerlaufCpu, e.sekunden);
        std::fflush(stdout);
    }
    station::entferneBus(bus);
    if (o.periode)
        platform::timeEndPeriod(1);
    return 0;
}
