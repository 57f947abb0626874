// The noise schedule: random pulses at the chosen mean rate and length,
// the same for the same seed however the time is cut into calls, and
// driven as disjoint on-stretches.
#include "uStoerung.h"

#include <QTest>

#include <algorithm>

using station::Pulsbeginne;
using station::Stoerplan;
using station::Stoerpuls;
using station::Stoerstrecken;
using station::Zeit;

namespace {

constexpr Zeit kSekunde = 1'000'000'000;
constexpr Zeit kMinute = 60 * kSekunde;

Stoerplan plan(int proMinute, int laenge, Zeit bitzeit, std::uint64_t saat)
{
    Stoerplan p;
    p.proMinute = proMinute;
    p.laenge = laenge;
    p.bitzeit = bitzeit;
    p.saat = saat;
    return p;
}

// The pulses of starts joined where they overlap or touch.
std::vector<Stoerpuls> vereinigt(const std::vector<Zeit>& beginne, Zeit laenge)
{
    std::vector<Stoerpuls> aus;
    for (const Zeit t : beginne) {
        if (!aus.empty() && t <= aus.back().bis)
            aus.back().bis = std::max(aus.back().bis, t + laenge);
        else
            aus.push_back({t, t + laenge});
    }
    return aus;
}

} // namespace

Q_DECLARE_METATYPE(Stoerpuls)
Q_DECLARE_METATYPE(std::vector<Stoerpuls>)

class TestStoerung : public QObject
{
    Q_OBJECT
private slots:
    void pulseLength_data()
    {
        QTest::addColumn<int>("laenge");
        QTest::addColumn<Zeit>("bitzeit");
        QTest::addColumn<Zeit>("erwartet");
        QTest::newRow("half a bit at 1000 bit/s") << 50 << Zeit{1'000'000} << Zeit{500'000};
        QTest::newRow("a hundredth at 1000 bit/s") << 1 << Zeit{1'000'000} << Zeit{10'000};
        QTest::newRow("three bits at 10 bit/s") << 300 << Zeit{100'000'000} << Zeit{300'000'000};
        QTest::newRow("five bits is the most") << 2000 << Zeit{1'000'000} << Zeit{5'000'000};
        QTest::newRow("never shorter than a hundredth") << 0 << Zeit{1'000'000} << Zeit{10'000};
        QTest::newRow("never 0 ns") << 1 << Zeit{10} << Zeit{1};
    }
    void pulseLength()
    {
        QFETCH(int, laenge);
        QFETCH(Zeit, bitzeit);
        QFETCH(Zeit, erwartet);
        QCOMPARE(station::Pulslaenge(laenge, bitzeit), erwartet);
        QCOMPARE(station::PulsJetzt(plan(0, laenge, bitzeit, 1), 7 * kSekunde),
                 (Stoerpuls{7 * kSekunde, 7 * kSekunde + erwartet}));
    }

    // A click's pulse after the noise last went off at frei: at the click,
    // or apart from the last pulse by its length or a bit, the longer.
    void clickAfterPulse_data()
    {
        QTest::addColumn<int>("laenge");
        QTest::addColumn<Zeit>("frei");
        QTest::addColumn<Zeit>("von");
        constexpr Zeit t = 7 * kSekunde;
        QTest::newRow("long off") << 50 << t - kSekunde << t;
        QTest::newRow("off a bit ago") << 50 << t - 1'000'000 << t;
        QTest::newRow("short pulse: a bit apart") << 50 << t - 200'000 << t + 800'000;
        QTest::newRow("long pulse: its length apart") << 300 << t << t + 3'000'000;
        QTest::newRow("nothing yet") << 50 << Zeit{INT64_MIN} << t;
    }
    void clickAfterPulse()
    {
        QFETCH(int, laenge);
        QFETCH(Zeit, frei);
        QFETCH(Zeit, von);
        QCOMPARE(station::PulsJetzt(plan(0, laenge, 1'000'000, 1), 7 * kSekunde, frei),
                 (Stoerpuls{von, von + station::Pulslaenge(laenge, 1'000'000)}));
    }

    // An hour at the chosen rate: about rate x 60 pulses, spaced as random
    // arrivals are (about 63 % of the gaps shorter than the mean gap; a
    // fixed spacing would have none or all), and every stretch a pulse long
    // where pulses are sparse.
    void rateAndSpacing_data()
    {
        QTest::addColumn<int>("proMinute");
        QTest::addColumn<std::uint64_t>("saat");
        QTest::newRow("30 a minute") << 30 << std::uint64_t{1};
        QTest::newRow("30 a minute, another seed") << 30 << std::uint64_t{0xC0FFEE};
        QTest::newRow("2 a minute") << 2 << std::uint64_t{7};
        QTest::newRow("600 a minute, the most") << 600 << std::uint64_t{3};
        QTest::newRow("more than the most") << 100'000 << std::uint64_t{3};
    }
    void rateAndSpacing()
    {
        QFETCH(int, proMinute);
        QFETCH(std::uint64_t, saat);
        const Stoerplan p = plan(proMinute, 50, 1'000'000, saat);
        const Zeit von = 12345 * kSekunde + 678; // anywhere on the clock
        const std::vector<Zeit> beginne = Pulsbeginne(p, von, von + 60 * kMinute);
        const double rate = std::min(proMinute, station::kStoerungHoechstensProMinute);
        const double erwartet = rate * 60;
        // Within five standard deviations of a Poisson count.
        QVERIFY2(std::abs(static_cast<double>(beginne.size()) - erwartet) <=
                     5 * std::sqrt(erwartet),
                 qPrintable(QString::number(beginne.size())));
        QVERIFY(std::is_sorted(beginne.begin(), beginne.end()));
        QVERIFY(beginne.front() >= von && beginne.back() < von + 60 * kMinute);
        const double mittel = static_cast<double>(kMinute) / rate;
        int kurz = 0;
        for (std::size_t i = 1; i < beginne.size(); ++i)
            kurz += static_cast<double>(beginne[i] - beginne[i - 1]) < mittel ? 1 : 0;
        const double anteil = static_cast<double>(kurz) / static_cast<double>(beginne.size() - 1);
        QVERIFY2(anteil > 0.5 && anteil < 0.76, qPrintable(QString::number(anteil)));

        const std::vector<Stoerpuls> strecken = Stoerstrecken(p, von, von + 60 * kMinute);
        QCOMPARE(strecken, vereinigt(beginne, 500'000));
        const auto einPuls =
            std::count_if(strecken.begin(), strecken.end(),
                          [](const Stoerpuls& s) { return s.bis - s.von == 500'000; });
        QVERIFY(static_cast<double>(einPuls) >= 0.99 * static_cast<double>(strecken.size()));
    }

    void sameSeedSamePulses()
    {
        const Stoerplan p = plan(30, 50, 1'000'000, 42);
        QCOMPARE(Pulsbeginne(p, 0, 10 * kMinute), Pulsbeginne(p, 0, 10 * kMinute));
        Stoerplan q = p;
        q.saat = 43;
        QVERIFY(Pulsbeginne(p, 0, 10 * kMinute) != Pulsbeginne(q, 0, 10 * kMinute));
        // The rate moves the pulses; their length does not.
        QVERIFY(Pulsbeginne(p, 0, kMinute) != Pulsbeginne(plan(60, 50, 1'000'000, 42), 0, kMinute));
        QCOMPARE(Pulsbeginne(p, 0, kMinute),
                 Pulsbeginne(plan(30, 300, 100'000'000, 42), 0, kMinute));
        QVERIFY(Pulsbeginne(plan(0, 50, 1'000'000, 42), 0, kMinute).empty());
        QVERIFY(Stoerstrecken(plan(0, 50, 1'000'000, 42), 0, kMinute).empty());
    }

    // A source asks for the next stretch of time again and again: the
    // stretches of the pieces are those of the whole, none repeated, none
    // lost, even where pulses run together across a cut.
    void piecesMakeTheWhole_data()
    {
        QTest::addColumn<int>("proMinute");
        QTest::addColumn<int>("laenge");
        QTest::addColumn<Zeit>("bitzeit");
        QTest::addColumn<Zeit>("stueck");
        QTest::newRow("sparse, cut every 33 ms") << 30 << 50 << Zeit{1'000'000} << Zeit{33'000'000};
        QTest::newRow("sparse, cut every 1.7 s")
            << 60 << 100 << Zeit{1'000'000} << Zeit{1'700'000'000};
        // Half a second long at 10 a second: most pulses run together, and
        // stretches run across cuts and across the seconds drawn.
        QTest::newRow("dense, cut every 33 ms")
            << 600 << 500 << Zeit{100'000'000} << Zeit{33'000'000};
        QTest::newRow("dense, cut every 0.25 s")
            << 600 << 300 << Zeit{100'000'000} << Zeit{250'000'000};
    }
    void piecesMakeTheWhole()
    {
        QFETCH(int, proMinute);
        QFETCH(int, laenge);
        QFETCH(Zeit, bitzeit);
        QFETCH(Zeit, stueck);
        const Stoerplan p = plan(proMinute, laenge, bitzeit, 99);
        const Zeit von = 5 * kSekunde + 17;
        const Zeit bis = von + 2 * kMinute;
        const std::vector<Stoerpuls> ganz = Stoerstrecken(p, von, bis);
        std::vector<Stoerpuls> stuecke;
        for (Zeit t = von; t < bis; t += stueck) {
            const std::vector<Stoerpuls> teil = Stoerstrecken(p, t, std::min(t + stueck, bis));
            stuecke.insert(stuecke.end(), teil.begin(), teil.end());
        }
        QCOMPARE(stuecke, ganz);
        QVERIFY(!ganz.empty());
        for (std::size_t i = 0; i < ganz.size(); ++i) {
            QVERIFY(ganz[i].von >= von && ganz[i].von < bis);
            QVERIFY(ganz[i].bis - ganz[i].von >= station::Pulslaenge(laenge, bitzeit));
            if (i > 0)
                QVERIFY(ganz[i].von > ganz[i - 1].bis); // apart, not touching
        }
        // The same as the pulses joined, drawn from well before to well after.
        const Zeit laengeNs = station::Pulslaenge(laenge, bitzeit);
        std::vector<Stoerpuls> erwartet =
            vereinigt(Pulsbeginne(p, von - kMinute, bis + kMinute), laengeNs);
        std::erase_if(erwartet, [&](const Stoerpuls& s) { return s.von < von || s.von >= bis; });
        QCOMPARE(ganz, erwartet);
    }

    void pulseByHand_data()
    {
        QTest::addColumn<std::vector<Stoerpuls>>("vorher");
        QTest::addColumn<Stoerpuls>("puls");
        QTest::addColumn<std::vector<Stoerpuls>>("nachher");
        const std::vector<Stoerpuls> plan{{10, 20}, {30, 40}, {50, 60}};
        QTest::newRow("into an empty list")
            << std::vector<Stoerpuls>{} << Stoerpuls{5, 8} << std::vector<Stoerpuls>{{5, 8}};
        QTest::newRow("before all") << plan << Stoerpuls{1, 5}
                                    << std::vector<Stoerpuls>{{1, 5}, {10, 20}, {30, 40}, {50, 60}};
        QTest::newRow("between") << plan << Stoerpuls{22, 25}
                                 << std::vector<Stoerpuls>{{10, 20}, {22, 25}, {30, 40}, {50, 60}};
        QTest::newRow("after all")
            << plan << Stoerpuls{70, 75}
            << std::vector<Stoerpuls>{{10, 20}, {30, 40}, {50, 60}, {70, 75}};
        QTest::newRow("inside one") << plan << Stoerpuls{32, 35} << plan;
        QTest::newRow("touching two")
            << plan << Stoerpuls{20, 30} << std::vector<Stoerpuls>{{10, 40}, {50, 60}};
        QTest::newRow("over all") << plan << Stoerpuls{0, 100} << std::vector<Stoerpuls>{{0, 100}};
        QTest::newRow("empty pulse") << plan << Stoerpuls{45, 45} << plan;
    }
    void pulseByHand()
    {
        QFETCH(std::vector<Stoerpuls>, vorher);
        QFETCH(Stoerpuls, puls);
        QFETCH(std::vector<Stoerpuls>, nachher);
        station::FuegeEin(vorher, puls);
        QCOMPARE(vorher, nachher);
    }
};

QTEST_APPLESS_MAIN(TestStoerung)
#include "tst_stoerung.moc"
