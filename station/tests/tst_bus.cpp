// Stations on one virtual bus, end to end: real threads, real timing, at a
// rate slow enough for a busy machine (reads fall in bit middles even when a
// thread waits 25 ms for a processor).
#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "platform/thread.h"

#include <QTest>

#include <unistd.h>

namespace {

const int kBaud = 20;

// A line object and its receiver, collecting what it delivers.
struct Station
{
    TNetzHW netz;
    TEmpfaenger* empfaenger = nullptr;
    QByteArray text; // main thread only

    Station(const std::string& bus, int adresse)
    {
        netz.OeffneBus(bus);
        empfaenger = new TEmpfaenger;
        empfaenger->SetzeBaud(kBaud);
        empfaenger->SetzeEigeneAdresse(static_cast<std::uint8_t>(adresse));
        empfaenger->SetzeNetz(&netz);
        TEmpfaenger* e = empfaenger;
        empfaenger->OnEmpfang = [this, e] { text += QByteArray::fromStdString(e->HoleText()); };
        empfaenger->Start();
    }
};

// What the main thread saw of one sender.
struct Lauf
{
    bool ende = false;
    int kollisionen = 0;
};

TSender* neuerSender(TNetzHW& netz, int quelle, int ziel, const char* text, Lauf& lauf)
{
    auto* s = new TSender;
    s->SetzeBaud(kBaud);
    s->SetzeQuelle(static_cast<std::uint8_t>(quelle));
    s->SetzeZiel(static_cast<std::uint8_t>(ziel));
    s->SetzeNetz(&netz);
    s->SetzeText(text);
    s->OnEnde = [&lauf] { lauf.ende = true; };
    s->OnKollision = [&lauf] { ++lauf.kollisionen; };
    return s;
}

} // namespace

class TestBus : public QObject
{
    Q_OBJECT

    std::string busName;
    std::vector<std::unique_ptr<Station>> stationen;
    int vorher = 0;

    Station& station(int adresse)
    {
        stationen.push_back(std::make_unique<Station>(busName, adresse));
        return *stationen.back();
    }

private slots:
    void init()
    {
        static int zaehler = 0;
        busName = "test-" + std::to_string(getpid()) + "-e2e-" + std::to_string(++zaehler);
        vorher = platform::TThread::RunningCount();
    }
    // Receivers stop, and only then are their line objects freed.
    void cleanup()
    {
        for (auto& s : stationen)
            s->empfaenger->Terminate();
        QVERIFY(platform::waitWhileServing(
            [&] { return platform::TThread::RunningCount() == vorher; }, 60000));
        stationen.clear();
        station::entferneBus(busName);
    }

    void textArrivesWholeAtTheOtherStations()
    {
        Station& a = station(3);
        Station& b = station(4);
        Station& c = station(5);
        Lauf lauf;
        const QByteArray text("Hallo Bus\r\n");
        neuerSender(a.netz, 3, 15, text.constData(), lauf)->Start();
        QVERIFY(platform::waitWhileServing(
            [&] {
                return lauf.ende && b.text.size() >= text.size() && c.text.size() >= text.size();
            },
            120000));
        QCOMPARE(b.text, text);
        QCOMPARE(c.text, text);
        QCOMPARE(a.text, text);
        QCOMPARE(lauf.kollisionen, 0);
    }

    void twoStationsSendingAtOnceCollide()
    {
        Station& a = station(3);
        Station& b = station(4);
        Lauf laufA, laufB;
        TSender* sa = neuerSender(a.netz, 3, 4, "abc", laufA);
        TSender* sb = neuerSender(b.netz, 4, 3, "xyz", laufB);
        sa->Start();
        sb->Start();
        QVERIFY(platform::waitWhileServing([&] { return laufA.ende && laufB.ende; }, 120000));
        QVERIFY(laufA.kollisionen + laufB.kollisionen > 0);
    }
};

QTEST_GUILESS_MAIN(TestBus)
#include "tst_bus.moc"
