// Whether the check code caught what noise did to a frame: the frame as its
// sender drove it against what the frame reader takes off the noisy line.
#include "linienbau.h"
#include "uPruefurteil.h"
#include "uUtil.h"

#include <QTest>

using namespace linienbau;
using station::Beurteile;
using station::GelesenerRahmen;
using station::LiesRahmen;
using station::Pruefurteil;

namespace {

constexpr Zeit T = kMs;
constexpr Zeit kStart = 10 * T; // where the sender's frame begins

// A pulse of noise, in bit times from the frame's start.
struct Puls
{
    double von;
    double bis;
};

// What the class sees of one frame on the line: the sender's own slot, and
// the line with the noise on it. Each frame read off the line is judged
// against the frame the sender began at the same instant, if any.
std::vector<Pruefurteil> urteile(const std::vector<bool>& gesendet, const std::vector<Puls>& pulse,
                                 std::vector<GelesenerRahmen>* empfangenAus = nullptr)
{
    Linie sender;
    Linie linie;
    if (!gesendet.empty()) {
        sender.sender(kStart, T, gesendet);
        linie.sender(kStart, T, gesendet);
    }
    for (const Puls& p : pulse)
        linie.an(kStart + static_cast<Zeit>(p.von * T), kStart + static_cast<Zeit>(p.bis * T));
    const Zeit bis = kStart + 100 * T;
    const std::vector<Flanke> eigen = sender.flanken();
    const std::vector<Flanke> gestoert = linie.flanken();
    const std::vector<GelesenerRahmen> vomSender = LiesRahmen(eigen, T, 0, bis).rahmen;
    const std::vector<GelesenerRahmen> empfangen = LiesRahmen(gestoert, T, 0, bis).rahmen;
    std::vector<Pruefurteil> aus;
    for (const GelesenerRahmen& e : empfangen) {
        const auto it = std::find_if(vomSender.begin(), vomSender.end(),
                                     [&](const GelesenerRahmen& s) { return s.start == e.start; });
        aus.push_back(Beurteile(it == vomSender.end() ? nullptr : &*it, e));
    }
    if (empfangenAus != nullptr)
        *empfangenAus = empfangen;
    return aus;
}

std::array<bool, 20> bitsVon(int ziel, int quelle, int daten)
{
    const std::vector<bool> stellen = rahmen(ziel, quelle, daten);
    std::array<bool, 20> bits{};
    std::copy(stellen.begin() + 1, stellen.begin() + 21, bits.begin());
    return bits;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<bool>)
Q_DECLARE_METATYPE(std::vector<Puls>)
Q_DECLARE_METATYPE(Pruefurteil)
Q_DECLARE_METATYPE(std::vector<Pruefurteil>)

class TestPruefurteil : public QObject
{
    Q_OBJECT
private slots:
    // Station 3 sends "W" to 3: 0011 0011 0101 0111 1111; frame bit k is
    // read at k + 0.5 T from the start bit.
    void onTheLine_data()
    {
        QTest::addColumn<std::vector<bool>>("gesendet");
        QTest::addColumn<std::vector<Puls>>("pulse");
        QTest::addColumn<std::vector<Pruefurteil>>("erwartet");
        const std::vector<bool> w = rahmen(3, 3, 'W');
        using U = std::vector<Pruefurteil>;
        using P = std::vector<Puls>;
        QTest::newRow("no noise") << w << P{} << U{Pruefurteil::Heil};
        // Bit 1 is off and read at 1.5 T; the pulse ends before.
        QTest::newRow("short pulse between two readings")
            << w << P{{1.6, 1.9}} << U{Pruefurteil::Heil};
        QTest::newRow("short pulse on a bit that is off")
            << w << P{{1.3, 1.7}} << U{Pruefurteil::Erkannt};
        QTest::newRow("short pulse on a bit that is on")
            << w << P{{3.3, 3.7}} << U{Pruefurteil::Heil};
        // Bits 9 to 12 (data 0101) read as 1111: a burst of four is always caught.
        QTest::newRow("four bits") << w << P{{9.2, 12.8}} << U{Pruefurteil::Erkannt};
        QTest::newRow("the rest of the frame") << w << P{{1.2, 21}} << U{Pruefurteil::Erkannt};
        // A lone pulse on an idle line is a start bit followed by twenty
        // zeros: from 0 to 0, NUL, whose check code is 0000 too. Half a bit
        // time or longer, it reads as a preamble and carries nothing.
        QTest::newRow("short pulse on an idle line")
            << std::vector<bool>{} << P{{0, 0.4}} << U{Pruefurteil::Uebersehen};
        QTest::newRow("longer pulse on an idle line")
            << std::vector<bool>{} << P{{0, 0.8}} << U{Pruefurteil::Heil};
        // A pulse 0.8 T before the start bit is taken for it: the frame is
        // read one bit late, 1001 1001 1010 1011 1111, which its check
        // (0101) does not pass; the sender's frame is not read at all.
        QTest::newRow("pulse just before the start bit")
            << w << P{{-0.8, -0.5}} << U{Pruefurteil::Erkannt};
        // Two pulses in one frame, each on a bit that is off.
        QTest::newRow("two pulses") << w << P{{1.3, 1.7}, {9.3, 9.7}} << U{Pruefurteil::Erkannt};
    }
    void onTheLine()
    {
        QFETCH(std::vector<bool>, gesendet);
        QFETCH(std::vector<Puls>, pulse);
        QFETCH(std::vector<Pruefurteil>, erwartet);
        QCOMPARE(urteile(gesendet, pulse), erwartet);
    }

    // CRC-4 with x^4 + x + 1 misses an error exactly when the error, as a
    // polynomial, is a multiple of the generator: noise that turns 01100
    // into 11111 adds 10011, the generator itself. Found here by search, then
    // put on the line as one pulse: the reader's check passes, and a
    // character arrives that nobody sent.
    void burstTheCheckMisses()
    {
        int ziel = 3;
        int quelle = 5;
        int daten = -1;
        int erstes = 0;
        int letztes = 0;
        for (int d = 'a'; d <= 'z' && daten < 0; ++d) {
            const std::array<bool, 20> bits = bitsVon(ziel, quelle, d);
            // Ranges within the data field, bits 9 to 16: the address is kept.
            for (int i = 9; i <= 16 && daten < 0; ++i) {
                for (int j = i; j <= 16 && daten < 0; ++j) {
                    std::array<bool, 20> gestoert = bits;
                    std::fill(gestoert.begin() + i - 1, gestoert.begin() + j, true);
                    if (gestoert != bits && station::Entschluessele(0, gestoert).stimmt) {
                        daten = d;
                        erstes = i;
                        letztes = j;
                    }
                }
            }
        }
        QVERIFY(daten >= 0);
        QVERIFY(letztes - erstes + 1 >= 5); // shorter bursts are always caught

        std::vector<GelesenerRahmen> empfangen;
        const std::vector<Pruefurteil> u =
            urteile(rahmen(ziel, quelle, daten), {{erstes + 0.1, letztes + 0.9}}, &empfangen);
        QCOMPARE(u, std::vector<Pruefurteil>{Pruefurteil::Uebersehen});
        QCOMPARE(empfangen.size(), std::size_t{1});
        const GelesenerRahmen& r = empfangen.front();
        QVERIFY(r.stimmt);
        QCOMPARE(r.start, kStart);
        QCOMPARE(r.ziel, ziel);
        QCOMPARE(r.quelle, quelle);
        QVERIFY(r.daten != daten);
        qInfo("'%c' from 5 to 3 arrives as 0x%02X: bits %d to %d held on", daten, r.daten, erstes,
              letztes);
    }

    // Over every frame there is: a pulse shorter than a bit time covers at
    // most one reading, a turned bit is always caught, and so is every burst
    // of up to four bits. A bit that was on already changes nothing.
    void shortNoiseIsAlwaysCaught()
    {
        int erkannt = 0;
        for (unsigned wert = 0; wert < 0x10000; ++wert) {
            const std::array<bool, 20> bits =
                bitsVon(static_cast<int>(wert >> 12), static_cast<int>((wert >> 8) & 0xF),
                        static_cast<int>(wert & 0xFF));
            const GelesenerRahmen gesendet = station::Entschluessele(0, bits);
            QVERIFY(gesendet.stimmt);
            for (int breite = 1; breite <= 4; ++breite) {
                for (int i = 1; i + breite - 1 <= 20; ++i) {
                    std::array<bool, 20> gestoert = bits;
                    std::fill(gestoert.begin() + i - 1, gestoert.begin() + i - 1 + breite, true);
                    const Pruefurteil u =
                        Beurteile(&gesendet, station::Entschluessele(0, gestoert));
                    if (u == Pruefurteil::Uebersehen)
                        QFAIL(qPrintable(QString("frame %1, bits %2 to %3 missed")
                                             .arg(wert, 4, 16)
                                             .arg(i)
                                             .arg(i + breite - 1)));
                    QCOMPARE(u == Pruefurteil::Heil, gestoert == bits);
                    erkannt += u == Pruefurteil::Erkannt ? 1 : 0;
                }
            }
        }
        QVERIFY(erkannt > 0);
    }

    // The judgement over pairs as given: what was sent, what was read.
    void pairs_data()
    {
        QTest::addColumn<bool>("mitSender");
        QTest::addColumn<QString>("gesendet");
        QTest::addColumn<bool>("gesendetPraeambel");
        QTest::addColumn<QString>("empfangen");
        QTest::addColumn<bool>("empfangenPraeambel");
        QTest::addColumn<Pruefurteil>("erwartet");
        // 3 to 3 "W" with its check 1111; 3 to 3 "A" checks with 0000.
        const QString w = "00110011010101111111";
        QTest::newRow("equal") << true << w << false << w << false << Pruefurteil::Heil;
        QTest::newRow("a bit turned")
            << true << w << false << "10110011010101111111" << false << Pruefurteil::Erkannt;
        QTest::newRow("another character with its own check")
            << true << w << false << "00110011010000010000" << false << Pruefurteil::Uebersehen;
        // Sent with a wrong check code by hand (1110): the line changed nothing.
        QTest::newRow("sent damaged, read as sent")
            << true << "00110011010101111110" << false << "00110011010101111110" << false
            << Pruefurteil::Heil;
        QTest::newRow("sent damaged, read as a correct frame")
            << true << "00110011010101111110" << false << w << false << Pruefurteil::Uebersehen;
        QTest::newRow("nothing sent, a frame that checks")
            << false << QString() << false << "00000000000000000000" << false
            << Pruefurteil::Uebersehen;
        QTest::newRow("nothing sent, a frame that does not")
            << false << QString() << false << "10000000000000000000" << false
            << Pruefurteil::Erkannt;
        QTest::newRow("nothing sent, a preamble")
            << false << QString() << false << "00000000000000000000" << true << Pruefurteil::Heil;
        QTest::newRow("a preamble sent and read")
            << true << "00000000000000000000" << true << "00000000000000000000" << true
            << Pruefurteil::Heil;
        // The preamble's pause cut short by a pulse: a frame of zeros that checks.
        QTest::newRow("a preamble read as a frame")
            << true << "00000000000000000000" << true << "00000000000000000000" << false
            << Pruefurteil::Uebersehen;
    }
    void pairs()
    {
        QFETCH(bool, mitSender);
        QFETCH(QString, gesendet);
        QFETCH(bool, gesendetPraeambel);
        QFETCH(QString, empfangen);
        QFETCH(bool, empfangenPraeambel);
        QFETCH(Pruefurteil, erwartet);
        const auto lies = [](const QString& text, bool praeambel) {
            std::array<bool, 20> bits{};
            for (int k = 0; k < 20; ++k)
                bits[static_cast<std::size_t>(k)] = text.at(k) == QLatin1Char('1');
            GelesenerRahmen r = station::Entschluessele(0, bits);
            r.praeambel = praeambel;
            return r;
        };
        const GelesenerRahmen e = lies(empfangen, empfangenPraeambel);
        if (!mitSender) {
            QCOMPARE(Beurteile(nullptr, e), erwartet);
            return;
        }
        const GelesenerRahmen s = lies(gesendet, gesendetPraeambel);
        QCOMPARE(Beurteile(&s, e), erwartet);
    }
};

QTEST_APPLESS_MAIN(TestPruefurteil)
#include "tst_pruefurteil.moc"
