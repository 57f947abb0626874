// The record of a virtual bus: the wired-OR of the stations' levels at
// instants the test chooses, read back with no clock involved; and slots
// freed while their stations had a frame ahead, also against readers on
// another thread.
#include "station/tests/gegenstelle.h"
#include "uAufzeichnung.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>

using station::Bus;
using station::Flanke;
using station::Zeit;

namespace {

// Instants in ms after a base a minute in the past: every instant the test
// writes is in the past whenever the test runs and however slowly, so what
// it reads back does not depend on the clock.
Zeit ms(Zeit n)
{
    static const Zeit basis = std::max<Zeit>(0, station::jetzt() - 60'000 * station::kMs);
    return basis + n * station::kMs;
}

constexpr Zeit kS = 1000 * station::kMs;

// A frame as a slow sender enters it when it begins, from base on: its
// changes lie seconds ahead of now.
void rahmenVoraus(const std::function<void(Zeit, bool)>& setze, Zeit basis)
{
    setze(basis + 5 * kS, true);
    setze(basis + 7 * kS, false);
    setze(basis + 9 * kS, true);
    setze(basis + 20 * kS, false);
}

// Another process: a station that enters a frame ahead of now, says in
// which slot and from which instant, and waits to be killed.
int rahmenstation(const char* bus)
{
    std::unique_ptr<Bus> station;
    if (Bus::Oeffne(bus, station) != 0)
        return 1;
    const Zeit basis = station::jetzt();
    rahmenVoraus([&](Zeit t, bool pegel) { station->Setze(t, pegel); }, basis);
    std::printf("%d %lld\n", station->Slot(), static_cast<long long>(basis));
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

class TestAufzeichnung : public QObject
{
    Q_OBJECT

    std::string name;
    std::unique_ptr<Bus> a, b;

private slots:
    void init()
    {
        static int zaehler = 0;
        name = "test-" + std::to_string(QCoreApplication::applicationPid()) + "-rec-" +
               std::to_string(++zaehler);
        QCOMPARE(Bus::Oeffne(name, a), 0);
        QCOMPARE(Bus::Oeffne(name, b), 0);
        QVERIFY(a->Slot() != b->Slot());
        // A on from 10 to 20 ms, B from 15 to 30 ms.
        a->Setze(ms(10), true);
        a->Setze(ms(20), false);
        b->Setze(ms(15), true);
        b->Setze(ms(30), false);
    }
    void cleanup()
    {
        a.reset();
        b.reset();
        station::entferneBus(name);
    }

    void levelIsTheWiredOrAtEachInstant_data()
    {
        QTest::addColumn<Zeit>("t");
        QTest::addColumn<bool>("pegel");
        QTest::newRow("before") << ms(9) << false;
        QTest::newRow("first edge") << ms(10) << true;
        QTest::newRow("both on") << ms(17) << true;
        QTest::newRow("A off, B on") << ms(25) << true;
        QTest::newRow("last edge") << ms(30) << false;
    }
    void levelIsTheWiredOrAtEachInstant()
    {
        QFETCH(Zeit, t);
        QFETCH(bool, pegel);
        QCOMPARE(a->PegelBei(t), pegel);
        QCOMPARE(b->PegelBei(t), pegel);
    }

    void firstOnCountsALineAlreadyOn_data()
    {
        QTest::addColumn<Zeit>("ab");
        QTest::addColumn<Zeit>("bis");
        QTest::addColumn<Zeit>("erstes");
        QTest::newRow("edge ahead") << ms(0) << ms(100) << ms(10);
        QTest::newRow("already on") << ms(12) << ms(100) << ms(12);
        QTest::newRow("edge past the end") << ms(0) << ms(9) << Zeit(-1);
        QTest::newRow("off after") << ms(30) << ms(100) << Zeit(-1);
    }
    void firstOnCountsALineAlreadyOn()
    {
        QFETCH(Zeit, ab);
        QFETCH(Zeit, bis);
        QFETCH(Zeit, erstes);
        QCOMPARE(a->ErstesEin(ab, bis), erstes);
    }

    void historyMergesTheStations()
    {
        std::vector<Flanke> flanken;
        QCOMPARE(a->Verlauf(ms(0), ms(100), flanken), false);
        QCOMPARE(flanken.size(), std::size_t(2));
        QCOMPARE(flanken[0].zeit, ms(10));
        QVERIFY(flanken[0].pegel);
        QCOMPARE(flanken[1].zeit, ms(30));
        QVERIFY(!flanken[1].pegel);
        flanken.clear();
        QCOMPARE(a->Verlauf(ms(17), ms(100), flanken), true);
        QCOMPARE(flanken.size(), std::size_t(1));
        QCOMPARE(a->NaechsteAenderung(ms(17)), ms(20));
        QCOMPARE(a->NaechsteAenderung(ms(30)), Zeit(-1));
    }

    // Each slot's own levels beside the whole line's: its level at the start
    // of the stretch, then its changes, in time order over all slots.
    void historyKeepsEachStation()
    {
        std::vector<Flanke> flanken;
        std::vector<station::Platzflanke> plaetze;
        QCOMPARE(a->Verlauf(ms(12), ms(25), flanken, &plaetze), true);
        const int pa = a->Slot();
        const int pb = b->Slot();
        const std::vector<station::Platzflanke> soll{{ms(12), std::min(pa, pb), pa < pb},
                                                     {ms(12), std::max(pa, pb), pa > pb},
                                                     {ms(15), pb, true},
                                                     {ms(20), pa, false}};
        QCOMPARE(plaetze.size(), soll.size());
        for (std::size_t i = 0; i < soll.size(); ++i) {
            QCOMPARE(plaetze[i].zeit, soll[i].zeit);
            QCOMPARE(plaetze[i].platz, soll[i].platz);
            QCOMPARE(plaetze[i].pegel, soll[i].pegel);
        }
    }

    // What a sender's read-back compares: its level against the whole line
    // over the bit.
    void deviationOverABit_data()
    {
        QTest::addColumn<bool>("pegel");
        QTest::addColumn<Zeit>("von");
        QTest::addColumn<Zeit>("bis");
        QTest::addColumn<bool>("anders");
        QTest::newRow("off before the edge") << false << ms(0) << ms(10) << false;
        QTest::newRow("off across the edge") << false << ms(9) << ms(11) << true;
        QTest::newRow("on while on") << true << ms(10) << ms(30) << false;
        QTest::newRow("on past the end") << true << ms(25) << ms(31) << true;
        QTest::newRow("empty bit") << false << ms(12) << ms(12) << false;
    }
    void deviationOverABit()
    {
        QFETCH(bool, pegel);
        QFETCH(Zeit, von);
        QFETCH(Zeit, bis);
        QFETCH(bool, anders);
        QCOMPARE(a->Abweichung(pegel, von, bis), anders);
    }

    // A slot's instants never go back, and a level repeated enters nothing.
    void entriesKeepTheirOrder()
    {
        a->Setze(ms(50), true);
        a->Setze(ms(40), false); // moved up to 50
        a->Setze(ms(60), false); // no change
        QVERIFY(!a->PegelBei(ms(50)));
        QCOMPARE(a->NaechsteAenderung(ms(45)), ms(50));
        QCOMPARE(a->NaechsteAenderung(ms(50)), Zeit(-1));
    }

    // A long record keeps its latest part; the oldest instant still whole
    // moves on.
    void ringKeepsTheLatestChanges()
    {
        QCOMPARE(a->Aeltestes(), Zeit(0));
        for (int i = 0; i < 20000; ++i)
            a->Setze(ms(100 + i), i % 2 == 0);
        QVERIFY(a->Aeltestes() > ms(100));
        QVERIFY(a->PegelBei(ms(100 + 19998)));
        QVERIFY(!a->PegelBei(ms(100 + 19999)));
        QCOMPARE(a->ErstesEin(ms(100 + 19997), ms(200000)), ms(100 + 19998));
    }

    // Freeing a station leaves its level off from then on; what it drove
    // before stays in the record.
    void freedStationIsOff()
    {
        a->Setze(ms(40), true);
        QVERIFY(b->PegelBei(ms(2000)));
        a.reset();
        QVERIFY(!b->PegelBei(station::jetzt()));
        QVERIFY(b->PegelBei(ms(2000)));
    }

    // A network bus's record: remote slots join the wired-OR, a freed one
    // is off from its instant and is claimed again; the own slot's changes
    // go out as entered, and a frame's end with its rate.
    void privateRecordHoldsRemoteSlotsAndReportsItsOwn()
    {
        struct Mitschrift : station::Ausgang
        {
            std::vector<Flanke> flanken;
            std::vector<std::int32_t> rahmen;
            void Eingetragen(Zeit t, bool pegel) override { flanken.push_back({t, pegel}); }
            void Abgeschlossen(std::int32_t baud) override { rahmen.push_back(baud); }
        } aus;
        std::unique_ptr<Bus> p = Bus::Privat(130 * station::kMs);
        QCOMPARE(p->Slot(), 0);
        QCOMPARE(p->Verzug(), 130 * station::kMs);
        const Zeit vorher = station::jetzt();
        const Zeit horizont = p->Horizont();
        QVERIFY(horizont >= vorher - 130 * station::kMs);
        QVERIFY(horizont <= station::jetzt() - 130 * station::kMs);
        p->SetzeAusgang(&aus);
        const int fern = p->BelegeFremd();
        QVERIFY(fern > 0);
        p->SetzeFremd(fern, ms(15), true);
        p->SetzeFremd(fern, ms(30), false);
        p->Setze(ms(10), true);
        p->Setze(ms(5), false);  // moved up to its last entry
        p->Setze(ms(40), false); // the same level: nothing
        p->RahmenEingetragen(250);
        QCOMPARE(aus.flanken.size(), std::size_t(2));
        QCOMPARE(aus.flanken[1].zeit, ms(10));
        QCOMPARE(aus.rahmen, std::vector<std::int32_t>{250});
        std::vector<Flanke> linie;
        QVERIFY(!p->Verlauf(ms(0), ms(50), linie));
        QCOMPARE(linie.size(), std::size_t(2));
        QCOMPARE(linie[0].zeit, ms(15));
        QCOMPARE(linie[1].zeit, ms(30));

        p->SetzeFremd(fern, ms(60), true);
        p->GibFremdFrei(fern, ms(70));
        QVERIFY(p->PegelBei(ms(65)));
        QVERIFY(!p->PegelBei(ms(70)));
        QCOMPARE(p->BelegeFremd(), fern);
        p->SetzeAusgang(nullptr);
        p->Setze(ms(80), true);
        QCOMPARE(aus.flanken.size(), std::size_t(2));
        // Nothing of it in shared memory: a virtual bus's slots are untouched.
        QVERIFY(!a->PegelBei(ms(65)));
    }

    // A station that goes while its frame lies ahead (it left, it was
    // killed, a remote one was let go): the rest of its frame is not
    // played, the line is free at once, and the next station that takes
    // the slot is heard as it sends, a 2 ms pulse as a 2 ms pulse.
    void freedSlotKeepsNothingAhead_data()
    {
        QTest::addColumn<QString>("wie");
        QTest::newRow("left") << QStringLiteral("left");
        QTest::newRow("killed") << QStringLiteral("killed");
        QTest::newRow("remote station let go") << QStringLiteral("remote");
    }
    void freedSlotKeepsNothingAhead()
    {
        QFETCH(QString, wie);
        Zeit basis = station::jetzt();
        std::unique_ptr<Bus> privat, naechste;
        Bus* leser = b.get();
        std::function<void(Zeit, bool)> setzeNaechste;
        if (wie == QLatin1String("left")) {
            const int platz = a->Slot();
            rahmenVoraus([&](Zeit t, bool pegel) { a->Setze(t, pegel); }, basis);
            QVERIFY(b->PegelBei(basis + 10 * kS));
            a.reset();
            QCOMPARE(Bus::Oeffne(name, naechste), 0);
            QCOMPARE(naechste->Slot(), platz);
            setzeNaechste = [&](Zeit t, bool pegel) { naechste->Setze(t, pegel); };
        } else if (wie == QLatin1String("killed")) {
            PeerProcess station({"--rahmen", name});
            const QList<QByteArray> zeile = station.ReadLine(60000).split(' ');
            QCOMPARE(zeile.size(), 2);
            const int platz = zeile[0].toInt();
            basis = zeile[1].toLongLong();
            QVERIFY(platz > b->Slot());
            QVERIFY(b->PegelBei(basis + 10 * kS));
            station.Kill();
            // A receiver's look for dead stations frees it: its last change
            // is off, but it lies ahead.
            int befreit = 0;
            QTRY_VERIFY_WITH_TIMEOUT((befreit += b->RaeumeTote()) > 0, 10000);
            QCOMPARE(Bus::Oeffne(name, naechste), 0);
            QCOMPARE(naechste->Slot(), platz);
            setzeNaechste = [&](Zeit t, bool pegel) { naechste->Setze(t, pegel); };
        } else {
            privat = Bus::Privat(130 * station::kMs);
            leser = privat.get();
            const int platz = privat->BelegeFremd();
            rahmenVoraus([&](Zeit t, bool pegel) { privat->SetzeFremd(platz, t, pegel); }, basis);
            QVERIFY(privat->PegelBei(basis + 10 * kS));
            // As the network unit lets a station go.
            privat->GibFremdFrei(platz, privat->Horizont() + station::kMs);
            QCOMPARE(privat->BelegeFremd(), platz);
            setzeNaechste = [&privat, platz](Zeit t, bool pegel) {
                privat->SetzeFremd(platz, t, pegel);
            };
        }
        const Zeit puls = basis + 6 * kS;
        setzeNaechste(puls, true);
        setzeNaechste(puls + 2 * station::kMs, false);

        std::vector<Flanke> linie;
        QVERIFY(!leser->Verlauf(basis + kS, basis + 25 * kS, linie));
        QString gelesen;
        for (const Flanke& f : linie)
            gelesen += QStringLiteral(" %1 at %2 ms")
                           .arg(f.pegel ? "on" : "off")
                           .arg((f.zeit - basis) / station::kMs);
        QVERIFY2(linie.size() == 2, qPrintable(QStringLiteral("the line:") + gelesen));
        QCOMPARE(linie[0].zeit - basis, puls - basis);
        QVERIFY(linie[0].pegel);
        QCOMPARE(linie[1].zeit - basis, puls + 2 * station::kMs - basis);
        QVERIFY(!linie[1].pegel);
        QVERIFY(!leser->PegelBei(station::jetzt()));
    }

    // Slots freed and taken again and again, each time with a frame ahead,
    // while another thread reads. Near now, however its reads fall between a
    // cut's writes, the reader sees the slot's levels alternate and its
    // instants never go back; well behind its horizon, what it read reads
    // the same at every look. Afterwards the slot holds each round's on and
    // the off it left with, and nothing of the frames.
    void cutsLeaveThePastAsReadersSawIt()
    {
        // A frame's changes this far apart: the round leaves before its
        // first one, however long the machine keeps the test's thread.
        constexpr Zeit kRahmen = 500 * station::kMs;
        std::atomic<bool> ende{false};
        std::atomic<int> abweichungen{0};
        std::atomic<int> blicke{0};
        std::atomic<int> platz{-1};
        // Far enough behind now that no thread of a loaded machine is held
        // up that long between taking an instant and entering it.
        constexpr Zeit kAbstand = 1500 * station::kMs;
        auto pruefeSlot = [&](const std::vector<station::Platzflanke>& plaetze) {
            bool erste = true, pegel = false;
            Zeit vorher = 0;
            for (const station::Platzflanke& f : plaetze) {
                if (f.platz != platz.load())
                    continue;
                if (!erste && (f.pegel == pegel || f.zeit < vorher))
                    abweichungen.fetch_add(1);
                erste = false;
                pegel = f.pegel;
                vorher = f.zeit;
            }
        };
        std::thread leser([&] {
            std::vector<Flanke> erst, wieder;
            std::vector<station::Platzflanke> plaetze;
            while (!ende.load()) {
                const Zeit nun = station::jetzt();
                erst.clear();
                plaetze.clear();
                b->Verlauf(nun - 200 * station::kMs, nun + 4 * kRahmen, erst, &plaetze);
                pruefeSlot(plaetze);

                const Zeit bis = b->Horizont() - kAbstand;
                const Zeit seit = bis - 300 * station::kMs;
                erst.clear();
                const bool anfang = b->Verlauf(seit, bis, erst);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                wieder.clear();
                if (b->Verlauf(seit, bis, wieder) != anfang || wieder.size() != erst.size() ||
                    !std::equal(erst.begin(), erst.end(), wieder.begin(),
                                [](const Flanke& x, const Flanke& y) {
                                    return x.zeit == y.zeit && x.pegel == y.pegel;
                                }))
                    abweichungen.fetch_add(1);
                blicke.fetch_add(1);
            }
        });
        QElapsedTimer uhr;
        uhr.start();
        std::vector<Zeit> ein;
        // Each round leaves two entries: within the ring's eight thousand.
        while (uhr.elapsed() < 4000 && ein.size() < 3000) {
            std::unique_ptr<Bus> c;
            QCOMPARE(Bus::Oeffne(name, c), 0);
            platz.store(c->Slot());
            const Zeit nun = station::jetzt();
            c->Setze(nun, true);
            c->Setze(nun + kRahmen, false);
            c->Setze(nun + 2 * kRahmen, true);
            c->Setze(nun + 3 * kRahmen, false);
            c.reset();
            ein.push_back(nun);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ende.store(true);
        leser.join();
        qInfo("%zu rounds, %d looks", ein.size(), blicke.load());
        QVERIFY(blicke.load() > 0);
        QCOMPARE(abweichungen.load(), 0);

        std::vector<Flanke> linie;
        std::vector<station::Platzflanke> plaetze;
        b->Verlauf(ein.front() - 1, ein.back() + 4 * kRahmen, linie, &plaetze);
        std::erase_if(plaetze,
                      [&](const station::Platzflanke& f) { return f.platz != platz.load(); });
        QCOMPARE(plaetze.size(), 1 + 2 * ein.size());
        for (std::size_t i = 0; i < ein.size(); ++i) {
            const station::Platzflanke& an = plaetze[1 + 2 * i];
            const station::Platzflanke& aus = plaetze[2 + 2 * i];
            QVERIFY(an.pegel && !aus.pegel);
            QCOMPARE(an.zeit, ein[i]);
            QVERIFY(aus.zeit > an.zeit && aus.zeit < an.zeit + kRahmen);
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--rahmen")
        return rahmenstation(argv[2]);
    QCoreApplication app(argc, argv);
    TestAufzeichnung test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_aufzeichnung.moc"
