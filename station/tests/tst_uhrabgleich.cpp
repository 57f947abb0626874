// The mapping of a remote station's instants onto the local clock, against
// clocks and networks the test makes up: offsets of seconds and hours,
// drift, delays with jitter, samples held back and delivered twice.
#include "uNetzbus.h"
#include "uUhrabgleich.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <vector>

using station::Flanke;
using station::kMs;
using station::Netzprobe;
using station::Uhrabgleich;
using station::Zeit;

namespace {

constexpr Zeit kS = 1000 * kMs;
constexpr Zeit kUs = 1000;

// Makes up one remote station and the network to it. Samples leave every
// abstand (on the local clock); the remote clock reads versatz more than the
// local one at the start and runs ppm faster; each sample takes grundverzug
// plus 0..zittern on its way.
struct Netz
{
    Zeit versatz = 0;
    int ppm = 0;
    Zeit grundverzug = kMs;
    Zeit zittern = 0;
    Zeit abstand = 100 * kMs;
    Zeit dauer = 60 * kS;
    bool nachzuegler = false; // every 7th sample held back for 3 more intervals
    bool doppelt = false;     // every 5th sample delivered twice
    // A time daemon slewing the remote clock: from slewAb after the start,
    // for slewDauer, it runs slewPpm faster still.
    int slewPpm = 0;
    Zeit slewAb = 0;
    Zeit slewDauer = 0;

    static constexpr Zeit kStart = 10'000 * kS; // local clock at the first sample

    Zeit fern(Zeit lokal) const
    {
        const Zeit geslewt = std::clamp<Zeit>(lokal - kStart - slewAb, 0, slewDauer);
        return lokal + versatz + (lokal - kStart) * ppm / 1'000'000 + geslewt * slewPpm / 1'000'000;
    }
};

struct Zustellung
{
    Zeit empfangen;
    Zeit lokalGesendet; // when the sample left, on the local clock
    Netzprobe probe;
};

std::vector<Zustellung> zustellungen(const Netz& n)
{
    std::uint64_t zufall = 12345;
    auto wuerfel = [&](Zeit bis) {
        zufall = zufall * 6364136223846793005u + 1442695040888963407u;
        return bis <= 0 ? 0
                        : static_cast<Zeit>((zufall >> 33) % static_cast<std::uint64_t>(bis + 1));
    };
    std::vector<Zustellung> aus;
    const Zeit bit = n.abstand / 40; // a frame fits well between two samples
    for (std::uint32_t k = 0; static_cast<Zeit>(k) * n.abstand < n.dauer; ++k) {
        const Zeit lokal = Netz::kStart + k * n.abstand;
        Netzprobe p;
        p.station = 1;
        p.folge = k;
        p.gesendet = n.fern(lokal);
        p.baud = 1000;
        // A frame of 0 (a heartbeat) to 22 changes, entered up to 2 bits
        // before it left.
        const Zeit anfang = p.gesendet - (k % 3) * bit;
        for (std::uint32_t i = 0; i < k % 23; ++i)
            p.flanken.push_back({anfang + i * bit, i % 2 == 0});
        Zeit verzug = n.grundverzug + wuerfel(n.zittern);
        if (n.nachzuegler && k % 7 == 3)
            verzug += 3 * n.abstand;
        aus.push_back({lokal + verzug, lokal, p});
        if (n.doppelt && k % 5 == 1)
            aus.push_back({lokal + verzug + 2 * kMs, lokal, p});
    }
    std::stable_sort(aus.begin(), aus.end(), [](const Zustellung& a, const Zustellung& b) {
        return a.empfangen < b.empfangen;
    });
    return aus;
}

} // namespace

Q_DECLARE_METATYPE(Netz)

class TestUhrabgleich : public QObject
{
    Q_OBJECT

private slots:
    // Every sample newer than all before is mapped, as the network unit
    // does; older ones and copies are only observed. A frame keeps its
    // spacing exactly, nothing mapped goes back, and the send instant maps
    // to between the sample's arrival and its arrival less its jitter: never
    // before the fastest way over the network could have brought it, never
    // later than it came. Once a few samples have come, the mapping keeps to
    // the fastest delay, whatever the jitter of the sample itself.
    void mapsBetweenFastestDelayAndArrival_data()
    {
        QTest::addColumn<Netz>("netz");
        QTest::newRow("same clock") << Netz{};
        QTest::newRow("7 s ahead, jitter") << Netz{7 * kS, 0, 2 * kMs, 3 * kMs};
        QTest::newRow("an hour ahead") << Netz{3600 * kS, 0, 500 * kUs, 5 * kMs};
        QTest::newRow("an hour behind") << Netz{-3600 * kS, 0, 500 * kUs, 5 * kMs};
        QTest::newRow("+100 ppm over 5 min")
            << Netz{7 * kS, 100, kMs, 3 * kMs, 100 * kMs, 300 * kS};
        QTest::newRow("-100 ppm over 5 min")
            << Netz{3600 * kS, -100, kMs, 3 * kMs, 100 * kMs, 300 * kS};
        QTest::newRow("held back and twice, drifting")
            << Netz{7 * kS, 100, kMs, 10 * kMs, 50 * kMs, 120 * kS, true, true};
        QTest::newRow("jitter beyond the interval")
            << Netz{-7 * kS, -100, 200 * kUs, 80 * kMs, 20 * kMs, 60 * kS, false, true};
        QTest::newRow("a sample a second, 10 min")
            << Netz{3600 * kS, 100, 300 * kUs, 20 * kMs, kS, 600 * kS};
    }
    void mapsBetweenFastestDelayAndArrival()
    {
        QFETCH(Netz, netz);
        Uhrabgleich abgleich;
        std::int64_t neueste = -1;
        Zeit zuletzt = INT64_MIN;
        std::vector<Zeit> ueberschuss; // after the first 2 s
        int abgebildet = 0;
        std::vector<Flanke> aus;
        for (const Zustellung& z : zustellungen(netz)) {
            const Netzprobe& p = z.probe;
            if (static_cast<std::int64_t>(p.folge) <= neueste) {
                abgleich.Beobachte(p.gesendet, z.empfangen);
                continue;
            }
            neueste = p.folge;
            QVERIFY(abgleich.Bilde(p, z.empfangen, aus));
            QCOMPARE(aus.size(), p.flanken.size());
            if (aus.empty())
                continue;
            ++abgebildet;
            const Zeit versatz = aus[0].zeit - p.flanken[0].zeit;
            for (std::size_t i = 0; i < aus.size(); ++i) {
                QCOMPARE(aus[i].zeit - p.flanken[i].zeit, versatz);
                QCOMPARE(aus[i].pegel, p.flanken[i].pegel);
            }
            QVERIFY2(aus.front().zeit >= zuletzt, qPrintable(QString::number(p.folge)));
            // Moved after the last frame, or at the estimate.
            if (versatz != abgleich.Versatz(p.gesendet))
                QCOMPARE(aus.front().zeit, zuletzt);
            zuletzt = aus.back().zeit;
            QCOMPARE(abgleich.Zuletzt(), zuletzt);

            // The send instant's error against when it really left.
            const Zeit fehler = p.gesendet + versatz - z.lokalGesendet;
            const Zeit verzug = z.empfangen - z.lokalGesendet;
            QVERIFY2(fehler >= netz.grundverzug - kUs,
                     qPrintable(QStringLiteral("sample %1: %2 ns before the fastest delay")
                                    .arg(p.folge)
                                    .arg(netz.grundverzug - fehler)));
            if (versatz == abgleich.Versatz(p.gesendet)) {
                QVERIFY2(fehler <= verzug,
                         qPrintable(QStringLiteral("sample %1: %2 ns after its arrival")
                                        .arg(p.folge)
                                        .arg(fehler - verzug)));
            }
            if (z.lokalGesendet >= Netz::kStart + 2 * kS)
                ueberschuss.push_back(fehler - netz.grundverzug);
        }
        QVERIFY(abgebildet > 20);
        QVERIFY(!ueberschuss.empty());
        std::sort(ueberschuss.begin(), ueberschuss.end());
        const Zeit median = ueberschuss[ueberschuss.size() / 2];
        QVERIFY2(median <= netz.zittern / 4 + 200 * kUs,
                 qPrintable(QStringLiteral("median %1 us beyond the fastest delay, jitter %2 us")
                                .arg(median / kUs)
                                .arg(netz.zittern / kUs)));
    }

    // A remote clock that drifts, slower or faster, beyond what the estimate
    // allows, for a while (the instants that travel are on clocks no daemon
    // slews, so only hardware comes near this). Samples leave every 200 ms,
    // as heartbeats do. Every frame must still land after the
    // network bus's readers' horizon when it is entered at its arrival, and
    // keep its spacing; how far its send instant maps from when it really
    // left is shown.
    void followsASlewedClock_data()
    {
        QTest::addColumn<Netz>("netz");
        auto geslewt = [](int slewPpm, Zeit zittern) {
            Netz n{7 * kS, 0, kMs, zittern, 200 * kMs, 60 * kS};
            n.slewPpm = slewPpm;
            n.slewAb = 10 * kS;
            n.slewDauer = 20 * kS;
            return n;
        };
        QTest::newRow("500 ppm slower") << geslewt(-500, 2 * kMs);
        QTest::newRow("500 ppm faster") << geslewt(500, 2 * kMs);
    }
    void followsASlewedClock()
    {
        QFETCH(Netz, netz);
        Uhrabgleich abgleich;
        std::vector<Flanke> aus;
        Zeit frueh = 0, spaet = 0; // send instant's error against when it left
        Zeit knappste = INT64_MAX; // least room left before the readers' horizon
        for (const Zustellung& z : zustellungen(netz)) {
            const Netzprobe& p = z.probe;
            QVERIFY(abgleich.Bilde(p, z.empfangen, aus));
            QCOMPARE(aus.size(), p.flanken.size());
            if (aus.empty())
                continue;
            for (std::size_t i = 0; i < aus.size(); ++i)
                QCOMPARE(aus[i].zeit - aus[0].zeit, p.flanken[i].zeit - p.flanken[0].zeit);
            const Zeit fehler = p.gesendet + (aus[0].zeit - p.flanken[0].zeit) - z.lokalGesendet;
            frueh = std::min(frueh, fehler);
            spaet = std::max(spaet, fehler);
            // Entered at its arrival: the readers' horizon then lies the
            // network bus's margin behind.
            knappste = std::min(knappste, aus.front().zeit - (z.empfangen - station::kNetzVerzug));
        }
        qInfo("send instant mapped %lld ms early to %lld ms late; first change at least %lld ms "
              "after the horizon",
              static_cast<long long>(-frueh / kMs), static_cast<long long>(spaet / kMs),
              static_cast<long long>(knappste / kMs));
        // Room for a sender that entered its frame up to half the margin
        // late, as a sender may before it moves its schedule on.
        QVERIFY2(knappste >= station::spaetAb(station::kNetzVerzug) - 2 * netz.abstand / 40,
                 qPrintable(QStringLiteral("a frame's start only %1 ms after the horizon")
                                .arg(knappste / kMs)));
    }

    // A sample that came faster than all before lowers the offset; its frame
    // would then begin before the end of the last frame mapped, so it moves
    // whole to begin there.
    void aFasterSampleMovesWholeAfterTheLast()
    {
        Uhrabgleich abgleich;
        std::vector<Flanke> aus;
        Netzprobe a;
        a.station = 1;
        a.gesendet = 1000 * kS;
        a.flanken = {{a.gesendet, true}, {a.gesendet + 30 * kMs, false}};
        // 50 ms on the way; the clocks are equal.
        QVERIFY(abgleich.Bilde(a, a.gesendet + 50 * kMs, aus));
        QCOMPARE(aus.back().zeit, a.gesendet + 80 * kMs);

        Netzprobe b = a;
        b.folge = 1;
        b.gesendet = a.gesendet + 40 * kMs;
        b.flanken = {
            {b.gesendet, true}, {b.gesendet + 3 * kMs, false}, {b.gesendet + 4 * kMs, true}};
        // 1 ms on the way: b's start would map to 41 ms, before a's end at 80.
        QVERIFY(abgleich.Bilde(b, b.gesendet + kMs, aus));
        QCOMPARE(aus.size(), std::size_t(3));
        QCOMPARE(aus[0].zeit, a.gesendet + 80 * kMs);
        QCOMPARE(aus[1].zeit, a.gesendet + 83 * kMs);
        QCOMPARE(aus[2].zeit, a.gesendet + 84 * kMs);
        QCOMPARE(abgleich.Versatz(b.gesendet), kMs);
    }

    // A network that became slower for good: once the fast samples have
    // left the window, the mapping keeps to the new fastest delay and no
    // longer puts frames before they could have come.
    void followsANetworkThatBecameSlower()
    {
        Uhrabgleich abgleich;
        std::vector<Flanke> aus;
        Netzprobe p;
        p.station = 1;
        const Zeit ende = 2 * Uhrabgleich::kFenster;
        for (Zeit t = 0; t < ende; t += 100 * kMs) {
            p.gesendet = 1000 * kS + t;
            p.flanken = {{p.gesendet, true}};
            const Zeit verzug = t < 10 * kS ? kMs : 30 * kMs;
            QVERIFY(abgleich.Bilde(p, p.gesendet + verzug, aus));
            if (t >= 10 * kS + Uhrabgleich::kFenster)
                QCOMPARE(aus.front().zeit, p.gesendet + 30 * kMs);
        }
    }

    // A clock that runs away (each sample an hour later than the last, sent
    // at once) pushes every frame after the last: the mapping refuses what
    // would reach beyond arrival plus kVoraus and the room for jitter, and
    // does not remember it, so a sample that fits is mapped right after.
    void refusesWhatReachesTooFarAhead()
    {
        Uhrabgleich abgleich;
        std::vector<Flanke> aus;
        const Zeit empfangen = 500 * kS;
        Netzprobe p;
        p.station = 1;
        int genommen = 0;
        for (std::uint32_t k = 0; k < 10; ++k) {
            p.folge = k;
            p.gesendet = k * 3600 * kS;
            p.flanken = {{p.gesendet, true}, {p.gesendet + station::kVoraus, false}};
            if (abgleich.Bilde(p, empfangen, aus)) {
                ++genommen;
                QVERIFY(aus.back().zeit <= empfangen + station::kVoraus + Uhrabgleich::kNachlauf);
            } else {
                QVERIFY(aus.empty());
            }
        }
        QCOMPARE(genommen, 1);
        const Zeit zuletzt = abgleich.Zuletzt();
        QCOMPARE(zuletzt, empfangen + station::kVoraus);

        // A heartbeat maps nothing and is never refused.
        p.flanken.clear();
        QVERIFY(abgleich.Bilde(p, empfangen, aus));
        QVERIFY(aus.empty());
        QCOMPARE(abgleich.Zuletzt(), zuletzt);

        // A short frame fits: right after the last one taken.
        p.gesendet += 3600 * kS;
        p.flanken = {{p.gesendet, true}, {p.gesendet + 10 * kMs, false}};
        QVERIFY(abgleich.Bilde(p, empfangen, aus));
        QCOMPARE(aus.front().zeit, zuletzt);
        QCOMPARE(aus.back().zeit, zuletzt + 10 * kMs);
    }
};

QTEST_GUILESS_MAIN(TestUhrabgleich)
#include "tst_uhrabgleich.moc"
