// Stations on one virtual bus, end to end at 1000 bit/s, while two busy
// loops keep both cores loaded: real threads, real processes, real timing.
// What arrives must not depend on how the machine schedules them.
#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "platform/thread.h"
#include "station/tests/gegenstelle.h"
#include "uAufzeichnung.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

constexpr int kBaud = 1000;
constexpr int kWarteMs = 120000;
// How soon a killed station's line must be free.
constexpr int kFreiNachTodMs = 2000;

// A line object and its receiver, collecting what it delivers.
struct Station
{
    TNetzHW netz;
    TEmpfaenger* empfaenger = nullptr;
    QByteArray text; // main thread only

    Station(const std::string& bus, int adresse, int baud)
    {
        netz.OeffneBus(bus);
        empfaenger = new TEmpfaenger;
        empfaenger->SetzeBaud(baud);
        empfaenger->SetzeEigeneAdresse(static_cast<std::uint8_t>(adresse));
        empfaenger->SetzeNetz(&netz);
        TEmpfaenger* e = empfaenger;
        empfaenger->OnEmpfang = [this, e] { text += QByteArray::fromStdString(e->HoleText()); };
        empfaenger->Start();
    }
};

// A barrier for two threads on a mutex and a condition: the C++ library of
// the Windows build (GCC 12's, without futexes there) can miss the wake-up
// of its std::barrier.
class Schranke
{
public:
    explicit Schranke(int anzahl) : FFehlend(anzahl) {}
    void Warte()
    {
        std::unique_lock sperre(FSperre);
        if (--FFehlend == 0)
            FAlle.notify_all();
        else
            FAlle.wait(sperre, [this] { return FFehlend == 0; });
    }

private:
    std::mutex FSperre;
    std::condition_variable FAlle;
    int FFehlend;
};

// A sender's own line on the bus, whose first reading of the clock (the
// sender's start instant) waits at a barrier that another one shares.
class SchrankenNetz : public TNetzHW
{
public:
    SchrankenNetz(const std::string& bus, Schranke& schranke) : FSchranke(&schranke)
    {
        OeffneBus(bus);
    }
    station::Zeit Jetzt() override
    {
        if (Schranke* schranke = FSchranke.exchange(nullptr))
            schranke->Warte();
        return TNetzHW::Jetzt();
    }

private:
    std::atomic<Schranke*> FSchranke;
};

// What the main thread saw of one sender.
struct Lauf
{
    bool ende = false;
    int kollisionen = 0;
};

TSender* neuerSender(TNetzHW& netz, int quelle, int ziel, const QByteArray& text, Lauf& lauf)
{
    auto* s = new TSender;
    s->SetzeBaud(kBaud);
    s->SetzeQuelle(static_cast<std::uint8_t>(quelle));
    s->SetzeZiel(static_cast<std::uint8_t>(ziel));
    s->SetzeNetz(&netz);
    s->SetzeText(text.toStdString());
    s->OnEnde = [&lauf] { lauf.ende = true; };
    s->OnKollision = [&lauf] { ++lauf.kollisionen; };
    return s;
}

QByteArray langerText(int n)
{
    QByteArray text;
    for (int i = 0; i < n; ++i)
        text += "Bus frei? Ja.\r\n"[i % 15];
    return text;
}

// One step of a busy loop that the compiler keeps.
void spinne()
{
    static volatile unsigned long zaehler = 0;
    zaehler = zaehler + 1;
}

// Another process: a receiving station that prints what reached it once it
// has `anzahl` characters (or after the wait), or a station that drives the
// line on and stays so until killed.
int gegenstelle(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string_view rolle = argv[1];
    auto* netz = new TNetzHW; // left to the process's end, as a killed one would
    netz->OeffneBus(argv[2]);
    if (rolle == "--treiber") {
        netz->SetzeLeitung(true);
        std::printf("an\n");
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    const int anzahl = std::atoi(argv[4]);
    Station* s = new Station(argv[2], std::atoi(argv[3]), kBaud);
    std::printf("bereit\n");
    std::fflush(stdout);
    platform::waitWhileServing([&] { return s->text.size() >= anzahl; }, kWarteMs);
    std::printf("%s", s->text.toHex().constData());
    std::fflush(stdout);
    std::_Exit(0);
}

// Another process that keeps one core busy, for ten minutes at most should
// the test that started it not end it.
int spinner()
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (std::chrono::steady_clock::now() < ende)
        for (int i = 0; i < 1000000; ++i)
            spinne();
    return 0;
}

} // namespace

class TestBus : public QObject
{
    Q_OBJECT

    std::string busName;
    std::vector<std::unique_ptr<Station>> stationen;
    std::vector<std::unique_ptr<PeerProcess>> last;
    int vorher = 0;

    Station& station(int adresse, int baud = kBaud)
    {
        stationen.push_back(std::make_unique<Station>(busName, adresse, baud));
        return *stationen.back();
    }

private slots:
    void init()
    {
        static int zaehler = 0;
        busName = "test-" + std::to_string(QCoreApplication::applicationPid()) + "-e2e-" +
                  std::to_string(++zaehler);
        vorher = platform::TThread::RunningCount();
        // Two busy loops, one a core; they end with the test at the latest.
        for (int i = 0; i < 2; ++i)
            last.push_back(std::make_unique<PeerProcess>(std::vector<std::string>{"--spinner"}));
    }
    // Receivers stop, and only then are their line objects freed.
    void cleanup()
    {
        last.clear();
        for (auto& s : stationen)
            s->empfaenger->Terminate();
        QVERIFY(platform::waitWhileServing(
            [&] { return platform::TThread::RunningCount() == vorher; }, kWarteMs));
        stationen.clear();
        station::entferneBus(busName);
    }

    // Also at a station in another process.
    void longTextArrivesWholeAtTheOtherStations()
    {
        const QByteArray text = langerText(300);
        PeerProcess fern({"--empfaenger", busName, "5", std::to_string(text.size())});
        QCOMPARE(fern.ReadLine(kWarteMs), QByteArray("bereit"));
        Station& a = station(3);
        Station& b = station(4);
        Lauf lauf;
        neuerSender(a.netz, 3, 15, text, lauf)->Start();
        QVERIFY(platform::waitWhileServing(
            [&] { return lauf.ende && b.text.size() >= text.size() && fern.Ended(); }, kWarteMs));
        QCOMPARE(b.text, text);
        QCOMPARE(a.text, text);
        QCOMPARE(QByteArray::fromHex(fern.Output()), text);
        QCOMPARE(lauf.kollisionen, 0);
    }

    // The receiver waits at the old rate; the rate chosen just before the
    // text counts from its first start edge.
    void textRightAfterAFasterRateArrivesWhole()
    {
        Station& a = station(3, 250);
        Station& b = station(4, 250);
        // Let both settle into waiting for a start bit at the old rate.
        QTest::qWait(300);
        a.empfaenger->SetzeBaud(kBaud);
        b.empfaenger->SetzeBaud(kBaud);
        const QByteArray text = langerText(40);
        Lauf lauf;
        neuerSender(a.netz, 3, 4, text, lauf)->Start();
        QVERIFY(platform::waitWhileServing(
            [&] { return lauf.ende && b.text.size() >= text.size(); }, kWarteMs));
        QCOMPARE(b.text, text);
        QCOMPARE(lauf.kollisionen, 0);
    }

    // Both senders take their start instant only once both have reached
    // one barrier, so their texts overlap however the threads are started.
    void twoStationsSendingAtOnceCollide()
    {
        station(3);
        station(4);
        Schranke schranke(2);
        SchrankenNetz netzA(busName, schranke), netzB(busName, schranke);
        Lauf laufA, laufB;
        TSender* sa = neuerSender(netzA, 3, 4, "abc", laufA);
        TSender* sb = neuerSender(netzB, 4, 3, "xyz", laufB);
        sa->Start();
        sb->Start();
        QVERIFY(platform::waitWhileServing([&] { return laufA.ende && laufB.ende; }, kWarteMs));
        QVERIFY(laufA.kollisionen > 0);
        QVERIFY(laufB.kollisionen > 0);
    }

    // A station killed while it drives the line on: the others' receivers
    // clear its level within some tens of milliseconds. The benchmark holds
    // that goal; here a line still held after 2 s, even on a loaded machine
    // under a sanitizer, means the dead station is not noticed at all.
    void killedDrivingStationFreesTheLine()
    {
        Station& a = station(3);
        PeerProcess treiber({"--treiber", busName});
        QCOMPARE(treiber.ReadLine(kWarteMs), QByteArray("an"));
        QVERIFY(a.netz.LiesLeitung());
        QElapsedTimer uhr;
        uhr.start();
        treiber.Kill();
        const bool frei =
            platform::waitWhileServing([&] { return !a.netz.LiesLeitung(); }, kFreiNachTodMs);
        QVERIFY2(
            frei,
            qPrintable(QStringLiteral("line still held %1 ms after the kill").arg(uhr.elapsed())));
        qInfo("line free %lld ms after the kill", static_cast<long long>(uhr.elapsed()));
        // And stays free: once the receiver has read past the release, what
        // it reads is silence.
        QTest::qWait(500);
        a.text.clear();
        QTest::qWait(300);
        QCOMPARE(a.text, QByteArray());
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--spinner")
        return spinner();
    if (argc > 2 &&
        (std::string_view(argv[1]) == "--empfaenger" || std::string_view(argv[1]) == "--treiber"))
        return gegenstelle(argc, argv);
    QCoreApplication app(argc, argv);
    TestBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bus.moc"
