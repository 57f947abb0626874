// The record of a virtual bus: the wired-OR of the stations' levels at
// instants the test chooses, read back with no clock involved.
#include "uAufzeichnung.h"

#include <QTest>

#include <algorithm>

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
};

QTEST_GUILESS_MAIN(TestAufzeichnung)
#include "tst_aufzeichnung.moc"
