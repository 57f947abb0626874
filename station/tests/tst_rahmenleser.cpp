// Frames read from a line record the way the receiver reads the line.
#include "linienbau.h"
#include "uRahmenleser.h"

#include <QTest>

#include <climits>

using namespace linienbau;
using station::GelesenerRahmen;
using station::LiesRahmen;
using station::SucheRuhe;

namespace {

constexpr Zeit T = kMs;

struct Erwartet
{
    double start; // in T
    int ziel;
    int quelle;
    int daten;
    int pruefcode;
    bool stimmt;
    bool praeambel;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Flanke>)
Q_DECLARE_METATYPE(std::vector<Erwartet>)

class TestRahmenleser : public QObject
{
    Q_OBJECT
private slots:
    void lesen_data()
    {
        QTest::addColumn<std::vector<Flanke>>("verlauf");
        QTest::addColumn<double>("ab");  // in T
        QTest::addColumn<double>("bis"); // in T
        QTest::addColumn<std::vector<Erwartet>>("rahmen");
        QTest::addColumn<double>("weiter"); // in T

        // Station 3 sends "W" to 3: 0011 0011 0101 0111 1111.
        QTest::newRow("clean frame")
            << Linie().sender(10 * T, T, rahmen(3, 3, 'W')).flanken() << 0.0 << 60.0
            << std::vector<Erwartet>{{10, 3, 3, 'W', 15, true, false}} << 60.0;
        // Bit 11 held on by noise: the data reads 0x77, the check fails.
        QTest::newRow("damaged frame")
            << Linie().sender(10 * T, T, rahmen(3, 3, 'W')).an(21 * T, 22 * T).flanken() << 0.0
            << 60.0 << std::vector<Erwartet>{{10, 3, 3, 0x77, 15, false, false}} << 60.0;
        // Station 5's frame begins 7.3 T into station 3's: the first read takes
        // both at once, the second begins inside station 5's bits.
        QTest::newRow("two senders overlapping")
            << Linie()
                   .sender(0, T, rahmen(3, 3, 'A'))
                   .sender(7300 * T / 1000, T, rahmen(5, 3, 'B'))
                   .flanken()
            << 0.0 << 60.0
            << std::vector<Erwartet>{{0, 3, 3, 0xE7, 8, false, false},
                                     {22.5, 4, 8, 0x00, 0, false, false}}
            << 60.0;
        QTest::newRow("preamble, then a frame")
            << Linie().sender(5 * T, T, folge({vorspann(), rahmen(1, 7, 'A')})).flanken() << 0.0
            << 80.0
            << std::vector<Erwartet>{{5, 0, 0, 0, 0, true, true}, {46, 1, 7, 'A', 13, true, false}}
            << 80.0;
        // Until 40 T past the pulse nobody can tell a preamble from a zero frame.
        QTest::newRow("preamble not yet told") << Linie().sender(5 * T, T, vorspann()).flanken()
                                               << 0.0 << 44.0 << std::vector<Erwartet>{} << 5.0;
        QTest::newRow("pulse with a frame too soon after it")
            << Linie().sender(0, T, vorspann()).sender(30 * T, T, rahmen(3, 3, ' ')).flanken()
            << 0.0 << 60.0
            << std::vector<Erwartet>{{0, 0, 0, 0, 0, true, false}, {30, 3, 3, ' ', 14, true, false}}
            << 60.0;
        // Bit 20 of "W" is on: the reader is past it when it looks again.
        QTest::newRow("frames back to back")
            << Linie()
                   .sender(0, T, folge({rahmen(3, 3, 'W'), rahmen(3, 3, 'W'), rahmen(3, 3, 'A')}))
                   .flanken()
            << 0.0 << 72.0
            << std::vector<Erwartet>{{0, 3, 3, 'W', 15, true, false},
                                     {24, 3, 3, 'W', 15, true, false},
                                     {48, 3, 3, 'A', 0, true, false}}
            << 72.0;
        // A level starts a frame, not an edge: every 22.5 T a frame of ones.
        QTest::newRow("line held on")
            << Linie().an(0, 1000 * T).flanken() << 0.0 << 100.0
            << std::vector<Erwartet>{{0, 15, 15, 255, 15, false, false},
                                     {22.5, 15, 15, 255, 15, false, false},
                                     {45, 15, 15, 255, 15, false, false},
                                     {67.5, 15, 15, 255, 15, false, false}}
            << 90.0;
        QTest::newRow("frame not yet whole")
            << Linie().sender(10 * T, T, rahmen(3, 3, 'W')).flanken() << 0.0 << 30.0
            << std::vector<Erwartet>{} << 10.0;
        QTest::newRow("idle line")
            << std::vector<Flanke>{} << 3.0 << 50.0 << std::vector<Erwartet>{} << 50.0;
    }

    void lesen()
    {
        QFETCH(std::vector<Flanke>, verlauf);
        QFETCH(double, ab);
        QFETCH(double, bis);
        QFETCH(std::vector<Erwartet>, rahmen);
        QFETCH(double, weiter);
        const auto inT = [](double t) { return static_cast<Zeit>(t * T); };
        const station::Rahmenfolge folge = LiesRahmen(verlauf, T, inT(ab), inT(bis));
        QCOMPARE(folge.rahmen.size(), rahmen.size());
        for (std::size_t i = 0; i < rahmen.size(); ++i) {
            const GelesenerRahmen& r = folge.rahmen[i];
            const Erwartet& e = rahmen[i];
            QCOMPARE(r.start, inT(e.start));
            QCOMPARE(r.ziel, e.ziel);
            QCOMPARE(r.quelle, e.quelle);
            QCOMPARE(r.daten, e.daten);
            QCOMPARE(r.pruefcode, e.pruefcode);
            QCOMPARE(r.stimmt, e.stimmt);
            QCOMPARE(r.praeambel, e.praeambel);
        }
        QCOMPARE(folge.weiter, inT(weiter));
    }

    // A record that begins inside the traffic is read only after the line
    // has been off for a frame's length (21 T): then the next on is a start bit.
    void pauseBeforeReading_data()
    {
        QTest::addColumn<std::vector<Flanke>>("verlauf");
        QTest::addColumn<double>("ab");  // in T
        QTest::addColumn<double>("bis"); // in T
        QTest::addColumn<bool>("gefunden");
        QTest::addColumn<double>("weiter"); // in T

        QTest::newRow("idle line") << std::vector<Flanke>{} << 3.0 << 50.0 << true << 24.0;
        // Begun 5 T into "W": no pause inside "W" or "A", the preamble's is.
        QTest::newRow("inside a text, up to the next preamble")
            << Linie()
                   .sender(
                       0, T,
                       folge({rahmen(3, 3, 'W'), rahmen(3, 3, 'A'), vorspann(), rahmen(3, 3, 'B')}))
                   .flanken()
            << 5.0 << 200.0 << true << 70.0;
        // Its data and check are all 0: off from 1 T to the next start at 24 T.
        QTest::newRow("a frame of zeros is pause enough")
            << Linie().sender(0, T, folge({rahmen(0, 0, 0), rahmen(3, 3, 'W')})).flanken() << 0.5
            << 60.0 << true << 22.0;
        // The last bit of "W" goes off at 21 T; the record ends 10 T later.
        QTest::newRow("pause still too short")
            << Linie().sender(0, T, rahmen(3, 3, 'W')).flanken() << 2.0 << 31.0 << false << 21.0;
        QTest::newRow("line held on")
            << Linie().an(0, 1000 * T).flanken() << 0.0 << 100.0 << false << 100.0;
    }

    void pauseBeforeReading()
    {
        QFETCH(std::vector<Flanke>, verlauf);
        QFETCH(double, ab);
        QFETCH(double, bis);
        QFETCH(bool, gefunden);
        QFETCH(double, weiter);
        const auto inT = [](double t) { return static_cast<Zeit>(t * T); };
        const station::Ruhesuche ruhe = SucheRuhe(verlauf, T, inT(ab), inT(bis));
        QCOMPARE(ruhe.gefunden, gefunden);
        QCOMPARE(ruhe.ab, inT(weiter));
    }

    // Instants read from a file may lie at the very end of the range: the
    // reader's sums (a frame's start plus 40 T here) hold there instead of
    // overflowing, and it reads the same frames as anywhere else.
    void atTheEndOfTheRange()
    {
        const std::vector<Flanke> nah =
            Linie().sender(5 * T, T, folge({vorspann(), rahmen(1, 7, 'A')})).flanken();
        const Zeit versatz = INT64_MAX - 70 * T;
        std::vector<Flanke> fern = nah;
        for (Flanke& f : fern)
            f.zeit += versatz;
        const station::Rahmenfolge a = LiesRahmen(nah, T, 0, 70 * T);
        const station::Rahmenfolge b = LiesRahmen(fern, T, versatz, INT64_MAX);
        QCOMPARE(a.rahmen.size(), std::size_t(2));
        QCOMPARE(b.rahmen.size(), a.rahmen.size());
        for (std::size_t i = 0; i < a.rahmen.size(); ++i) {
            QCOMPARE(b.rahmen[i].start - versatz, a.rahmen[i].start);
            QCOMPARE(b.rahmen[i].daten, a.rahmen[i].daten);
            QCOMPARE(b.rahmen[i].praeambel, a.rahmen[i].praeambel);
        }
    }

    // Read in pieces as the record grows, the frames are those of one reading
    // of the whole: nothing is lost or read twice at a piece's edge.
    void readingInPiecesEqualsReadingAtOnce()
    {
        const std::vector<Flanke> verlauf =
            Linie()
                .sender(
                    3 * T, T,
                    folge({vorspann(), rahmen(3, 3, 'H'), rahmen(3, 3, 'i'), rahmen(15, 3, '\r')}))
                .sender(130 * T, T, rahmen(1, 2, 'x'))
                .flanken();
        const station::Rahmenfolge ganz = LiesRahmen(verlauf, T, 0, 200 * T);
        QCOMPARE(ganz.rahmen.size(), std::size_t(5));
        for (const Zeit schritt : {T / 3, 7 * T, 23 * T}) {
            std::vector<GelesenerRahmen> stueckweise;
            Zeit weiter = 0;
            for (Zeit bis = schritt; bis < 200 * T + schritt; bis += schritt) {
                auto folge = LiesRahmen(verlauf, T, weiter, std::min(bis, 200 * T));
                stueckweise.insert(stueckweise.end(), folge.rahmen.begin(), folge.rahmen.end());
                weiter = folge.weiter;
            }
            QCOMPARE(stueckweise.size(), ganz.rahmen.size());
            for (std::size_t i = 0; i < stueckweise.size(); ++i) {
                QCOMPARE(stueckweise[i].start, ganz.rahmen[i].start);
                QCOMPARE(stueckweise[i].bits, ganz.rahmen[i].bits);
                QCOMPARE(stueckweise[i].praeambel, ganz.rahmen[i].praeambel);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestRahmenleser)
#include "tst_rahmenleser.moc"
