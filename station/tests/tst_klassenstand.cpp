// The class at a glance: per-station counts from a network bus's record
// that the test writes as the network unit would, slot by slot.
#include "linienbau.h"
#include "mTLeitungsverlauf.h"
#include "uAufzeichnung.h"
#include "uKlassenstand.h"

#include <QTest>

using namespace linienbau;
using station::Bus;
using station::Stationsstand;
using station::TKlassenstand;

namespace {

constexpr Zeit T = kMs;           // 1000 bit/s
constexpr Zeit t0 = 10'000 * kMs; // where the lesson begins
Zeit ms(double t)
{
    return t0 + static_cast<Zeit>(t * kMs);
}

// The record of a bus as the class window reads it, up to a horizon the
// test moves on, with the origins the network bus names.
class Busquelle : public station::Leitungsquelle
{
public:
    explicit Busquelle(Bus& bus) : FBus(bus) {}
    Zeit jetzt = t0;
    station::Netzstand netz;

    Zeit HoleVerlauf(Zeit seit, std::vector<Flanke>& aus) override
    {
        FBus.Verlauf(seit, jetzt, aus);
        return jetzt;
    }
    Zeit HoleVerlaufMitPlaetzen(Zeit seit, std::vector<Flanke>& aus,
                                std::vector<station::Platzflanke>& plaetze) override
    {
        FBus.Verlauf(seit, jetzt, aus, &plaetze);
        return jetzt;
    }
    std::uint64_t HoleLesungen(std::uint64_t, std::vector<station::Empfangslesung>&) override
    {
        return 0;
    }
    std::uint64_t HoleKollisionen(std::uint64_t, std::vector<station::Kollisionsmeldung>&) override
    {
        return 0;
    }
    Einstellung HoleEinstellung() override { return {T, 0, false}; }
    Zeit Jetzt() override { return jetzt; }
    bool netzBus = true; // false: a virtual bus, which names no origins
    bool HoleNetzstand(station::Netzstand& aus) override
    {
        aus = netz;
        return netzBus;
    }
    Zeit WanduhrVersatz() override { return 0; }

private:
    Bus& FBus;
};

// A station driving its slot: a text is a preamble, then one frame a character.
void sende(Bus& bus, int platz, Zeit beginn, Zeit bitzeit, int ziel, int quelle, const char* text)
{
    std::vector<bool> stellen = vorspann();
    for (const char* c = text; *c != '\0'; ++c) {
        const std::vector<bool> r = rahmen(ziel, quelle, static_cast<unsigned char>(*c));
        stellen.insert(stellen.end(), r.begin(), r.end());
    }
    bool pegel = false;
    for (std::size_t i = 0; i < stellen.size(); ++i) {
        if (stellen[i] != pegel) {
            pegel = stellen[i];
            bus.SetzeFremd(platz, beginn + static_cast<Zeit>(i) * bitzeit, pegel);
        }
    }
    if (pegel)
        bus.SetzeFremd(platz, beginn + static_cast<Zeit>(stellen.size()) * bitzeit, false);
}

// One station on a network bus's line and a noise source beside it, with
// the class window's view of them, read to a horizon the test moves on.
struct StationMitStoerung
{
    std::unique_ptr<Bus> bus = Bus::Privat(100 * kMs);
    const int a = bus->BelegeFremd();
    const int stoer = bus->BelegeFremd();
    Busquelle quelle{*bus};
    station::TLeitungsverlauf verlauf{quelle};
    TKlassenstand klasse;

    StationMitStoerung()
    {
        quelle.netz.herkunft = {{a, "pc-a (10.0.0.1)"}};
        klasse.SetzeStoerplatz(stoer);
    }
    void stoere(Zeit von, Zeit bis)
    {
        bus->SetzeFremd(stoer, von, true);
        bus->SetzeFremd(stoer, bis, false);
    }
    void folgeBis(Zeit bis)
    {
        for (quelle.jetzt = ms(-10); quelle.jetzt < bis; quelle.jetzt += 10 * kMs) {
            verlauf.Aktualisiere();
            klasse.Folge(verlauf);
        }
    }
};

struct Erwartet
{
    const char* herkunft;
    int quelle;
    std::int64_t gesendet;
    std::int64_t heil;
    std::int64_t beschaedigt;
    std::int64_t kollisionen;
    std::int64_t anSie;
    std::int32_t rate;
    bool gegangen;
};

void vergleiche(const std::vector<Stationsstand>& zeilen, const std::vector<Erwartet>& erwartet)
{
    QCOMPARE(zeilen.size(), erwartet.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const Stationsstand& z = zeilen[i];
        const Erwartet& e = erwartet[i];
        const QByteArray wo = QByteArray("row ") + e.herkunft;
        QVERIFY2(z.herkunft == QLatin1String(e.herkunft), wo);
        QVERIFY2(z.quelle == e.quelle, wo + " quelle " + QByteArray::number(z.quelle));
        QVERIFY2(z.gesendet == e.gesendet, wo + " gesendet " + QByteArray::number(z.gesendet));
        QVERIFY2(z.heil == e.heil, wo + " heil " + QByteArray::number(z.heil));
        QVERIFY2(z.beschaedigt == e.beschaedigt,
                 wo + " beschaedigt " + QByteArray::number(z.beschaedigt));
        QVERIFY2(z.kollisionen == e.kollisionen,
                 wo + " kollisionen " + QByteArray::number(z.kollisionen));
        QVERIFY2(z.anSie == e.anSie, wo + " anSie " + QByteArray::number(z.anSie));
        QVERIFY2(station::RateAus(z.bitzeit) == e.rate,
                 wo + " rate " + QByteArray::number(station::RateAus(z.bitzeit)));
        QVERIFY2(z.gegangen == e.gegangen, wo + " gegangen");
    }
}

} // namespace

class TestKlassenstand : public QObject
{
    Q_OBJECT
private slots:
    void rateFromBitTime_data()
    {
        QTest::addColumn<Zeit>("bitzeit");
        QTest::addColumn<std::int32_t>("rate");
        QTest::newRow("1 ms") << Zeit{kMs} << 1000;
        QTest::newRow("3 ms is 333, the rate offered") << Zeit{3 * kMs} << 333;
        QTest::newRow("16 ms is 63") << Zeit{16 * kMs} << 63;
        QTest::newRow("7 ms, no rate offered") << Zeit{7 * kMs} << 143;
        QTest::newRow("none") << Zeit{0} << 0;
    }
    void rateFromBitTime()
    {
        QFETCH(Zeit, bitzeit);
        QFETCH(std::int32_t, rate);
        QCOMPARE(station::RateAus(bitzeit), rate);
    }

    // Three stations take turns, two of them collide, noise hits a frame,
    // one station leaves and another takes its slot. The class is read in
    // steps of 10 ms as the window would, so texts and frames are cut
    // anywhere.
    void stationsTakeTurns()
    {
        std::unique_ptr<Bus> bus = Bus::Privat(100 * kMs);
        const int a = bus->BelegeFremd();
        const int b = bus->BelegeFremd();
        const int c = bus->BelegeFremd();
        const int stoer = bus->BelegeFremd();
        QVERIFY(a > 0 && b > 0 && c > 0 && stoer > 0);
        Busquelle quelle(*bus);
        quelle.netz.herkunft = {{a, "pc-a (10.0.0.1)"},
                                {b, "pc-b (10.0.0.2)"},
                                {c, "pc-c (10.0.0.3)"},
                                {stoer, "lehrer (10.0.0.9)"}};
        station::TLeitungsverlauf verlauf(quelle);
        TKlassenstand klasse;
        klasse.SetzeStoerplatz(stoer);
        const auto bis = [&](Zeit ende) {
            for (; quelle.jetzt < ende; quelle.jetzt = std::min(ende, quelle.jetzt + 10 * kMs)) {
                verlauf.Aktualisiere();
                klasse.Folge(verlauf);
            }
            verlauf.Aktualisiere();
            klasse.Folge(verlauf);
        };

        // Every station the bus names has a row before it sends; the noise
        // source has none.
        quelle.jetzt = ms(-100);
        bis(ms(-50));
        vergleiche(klasse.Stationen(), {{"pc-a (10.0.0.1)", -1, 0, 0, 0, 0, 0, 0, false},
                                        {"pc-b (10.0.0.2)", -1, 0, 0, 0, 0, 0, 0, false},
                                        {"pc-c (10.0.0.3)", -1, 0, 0, 0, 0, 0, 0, false}});

        // A (address 1) sends "Hi" to 2 before B has sent: B's address is
        // not yet known. B (address 2, at 500 bit/s) answers "ok".
        sende(*bus, a, ms(0), T, 2, 1, "Hi");
        sende(*bus, b, ms(100), 2 * T, 1, 2, "ok");
        // Within B's first start bit: B drives the line now, A does not.
        bis(ms(100 + 82 + 1));
        QVERIFY(klasse.Stationen()[1].treibt);
        QVERIFY(!klasse.Stationen()[0].treibt);
        QCOMPARE(klasse.Stationen()[1].zuletzt, verlauf.Horizont());
        // A was last on within its second frame, 65 to 86 ms.
        QVERIFY(klasse.Stationen()[0].zuletzt > ms(65));
        QVERIFY(klasse.Stationen()[0].zuletzt <= ms(86));
        // C (address 3) to every station.
        sende(*bus, c, ms(300), T, 15, 3, "!");
        // A and C begin 5 bit times apart: both their frames are damaged.
        sende(*bus, a, ms(400), T, 3, 1, "x");
        sende(*bus, c, ms(405), T, 1, 3, "y");
        // A noise pulse on bit 1 of A's frame to B, which is off (target 2).
        sende(*bus, a, ms(600), T, 2, 1, "z");
        bus->SetzeFremd(stoer, ms(641 + 1.3), true);
        bus->SetzeFremd(stoer, ms(641 + 1.7), false);
        bis(ms(800));
        vergleiche(klasse.Stationen(), {{"pc-a (10.0.0.1)", 1, 4, 2, 2, 1, 4, 1000, false},
                                        {"pc-b (10.0.0.2)", 2, 2, 2, 0, 0, 2, 500, false},
                                        {"pc-c (10.0.0.3)", 3, 2, 1, 1, 1, 1, 1000, false}});
        QCOMPARE(klasse.Stoerung().getroffen, 1);
        QCOMPARE(klasse.Stoerung().erkannt, 1);
        QCOMPARE(klasse.Stoerung().uebersehen, 0);

        // C leaves; its row stays, greyed, with what it did.
        bus->GibFremdFrei(c, ms(810));
        quelle.netz.herkunft.erase(c);
        bis(ms(850));
        QVERIFY(klasse.Stationen()[2].gegangen);
        QVERIFY(!klasse.Stationen()[2].treibt);
        // D takes the slot C left and sends to B: a row of its own.
        QCOMPARE(bus->BelegeFremd(), c);
        quelle.netz.herkunft[c] = "pc-d (10.0.0.4)";
        sende(*bus, c, ms(900), T, 2, 4, "d");
        bis(ms(1000));
        vergleiche(klasse.Stationen(), {{"pc-a (10.0.0.1)", 1, 4, 2, 2, 1, 4, 1000, false},
                                        {"pc-b (10.0.0.2)", 2, 2, 2, 0, 0, 3, 500, false},
                                        {"pc-c (10.0.0.3)", 3, 2, 1, 1, 1, 1, 1000, true},
                                        {"pc-d (10.0.0.4)", 4, 1, 1, 0, 0, 0, 1000, false}});
        QCOMPARE(klasse.Stationen()[3].platz, c);
        QCOMPARE(klasse.Stoerung().getroffen, 1);
    }

    // A station that sends a text at 1000 bit/s, then one at 250: the
    // second text's preamble pulse (4 ms on) is a start bit at the old rate,
    // and a frame there once 21 ms are on the record, long before its 160 ms
    // off tell it a preamble. However the record is read on meanwhile, the
    // second text is read at 250 bit/s, every frame whole.
    void slowerTextAfterFasterOne_data()
    {
        QTest::addColumn<int>("schrittMs");
        QTest::newRow("every 5 ms") << 5;
        QTest::newRow("every 10 ms") << 10;
        QTest::newRow("every 30 ms") << 30;
        QTest::newRow("every 100 ms") << 100;
    }
    void slowerTextAfterFasterOne()
    {
        QFETCH(int, schrittMs);
        std::unique_ptr<Bus> bus = Bus::Privat(100 * kMs);
        const int a = bus->BelegeFremd();
        Busquelle quelle(*bus);
        quelle.netz.herkunft = {{a, "pc-a (10.0.0.1)"}};
        station::TLeitungsverlauf verlauf(quelle);
        TKlassenstand klasse;
        sende(*bus, a, ms(0), T, 2, 1, "ab");
        sende(*bus, a, ms(500), 4 * T, 2, 1, "cde");
        for (quelle.jetzt = ms(-10); quelle.jetzt < ms(1500); quelle.jetzt += schrittMs * kMs) {
            verlauf.Aktualisiere();
            klasse.Folge(verlauf);
        }
        vergleiche(klasse.Stationen(), {{"pc-a (10.0.0.1)", 1, 5, 5, 0, 0, 0, 250, false}});
    }

    // A noise pulse in the rest between two frames of a text is a start bit
    // to the receivers that read the first: they read the second from there,
    // shifted, and that is what the noise did to it.
    void noiseInTheRestMakesAStartBit()
    {
        StationMitStoerung k;
        sende(*k.bus, k.a, ms(0), T, 2, 1, "ab");
        const Zeit zweiter =
            ms(0) +
            static_cast<Zeit>(vorspann().size() + rahmen(2, 1, 'a').size()) * T; // b's start bit
        k.stoere(zweiter - 12 * T / 10, zweiter - 6 * T / 10);
        k.folgeBis(ms(200));
        QCOMPARE(k.klasse.Stationen().size(), std::size_t(1));
        QCOMPARE(k.klasse.Stationen()[0].gesendet, 2);
        QCOMPARE(k.klasse.Stationen()[0].beschaedigt, 1);
        QCOMPARE(k.klasse.Stoerung().getroffen, 1);
        QCOMPARE(k.klasse.Stoerung().heil, 0);
    }

    // Noise against a receiver reading the same line: the window's noise
    // balance counts as many frames caught by the check code as the
    // receiver marks damaged, however the pulse put it out of step. A rest
    // may be longer than three bit times (a preamble, a sender late for its
    // schedule): a pulse there is a frame of its own to the receiver, and
    // where it lies, the receiver looks for the next start bit inside the
    // frame after and reads from there on out of step.
    void noiseBalanceAsAReceiverReads_data()
    {
        QTest::addColumn<double>("verspaetung"); // extra rest before the third frame, in T
        QTest::addColumn<double>("puls");        // where the pulse begins, in T from that frame
        QTest::addColumn<double>("laenge");      // in T
        QTest::addColumn<int>("beschaedigt");    // what the receiver marks "~"
        QTest::newRow("in the data") << 0.0 << 6.0 << 3.0 << 1;
        QTest::newRow("in a rest of 3 T") << 0.0 << -1.2 << 0.6 << 1;
        QTest::newRow("in a rest late by half a bit") << 0.5 << -1.3 << 0.6 << 1;
        QTest::newRow("in a rest late by 2 T") << 2.0 << -2.8 << 3.0 << 10;
        QTest::newRow("in a rest late by 8 T") << 8.0 << -9.0 << 3.0 << 10;
    }
    void noiseBalanceAsAReceiverReads()
    {
        QFETCH(double, verspaetung);
        QFETCH(double, puls);
        QFETCH(double, laenge);
        QFETCH(int, beschaedigt);
        StationMitStoerung k;
        // A preamble and a text long enough for the receiver to fall back
        // into step before it ends, each frame 24 T after the one before,
        // the third one later by verspaetung.
        const std::string text = "Wer sendet hier? Bitlauf im Netzlabor";
        std::vector<std::pair<Zeit, std::vector<bool>>> teile{{ms(0), vorspann()}};
        Zeit beginn = ms(0) + 41 * T;
        for (const char c : text) {
            if (teile.size() == 3)
                beginn += static_cast<Zeit>(verspaetung * double(T));
            teile.emplace_back(beginn, rahmen(2, 1, static_cast<unsigned char>(c)));
            beginn += 24 * T;
        }
        for (const auto& [von, stellen] : teile)
            for (std::size_t i = 0; i < stellen.size(); ++i)
                k.bus->SetzeFremd(k.a, von + static_cast<Zeit>(i) * T, stellen[i]);
        // The pulse lies about the third frame's start bit.
        const Zeit an = teile[3].first + static_cast<Zeit>(puls * double(T));
        k.stoere(an, an + static_cast<Zeit>(laenge * double(T)));
        k.folgeBis(ms(1200));

        std::vector<Flanke> linie;
        k.bus->Verlauf(ms(-10), ms(1200), linie);
        int empfangen = 0;
        for (const station::GelesenerRahmen& r :
             station::LiesRahmen(linie, T, ms(-10), ms(1200)).rahmen)
            if (!r.praeambel && !r.stimmt)
                ++empfangen;
        QCOMPARE(empfangen, beschaedigt);
        QCOMPARE(k.klasse.Stoerung().erkannt, std::int64_t(beschaedigt));
        QCOMPARE(k.klasse.Stationen().size(), std::size_t(1));
        QCOMPARE(k.klasse.Stationen()[0].gesendet, std::int64_t(text.size()));
    }

    // On a virtual bus no origin names a station: who holds its slot does
    // (Bus::Besitzer). A station whose slot is freed, or whose process ended
    // without freeing it (its owner no longer counts), has left; another
    // process on the slot is a new station, and the first one back on it
    // takes up its row again.
    void virtualBusStationsLeave()
    {
        std::unique_ptr<Bus> bus = Bus::Privat(100 * kMs);
        const int a = bus->BelegeFremd();
        const int b = bus->BelegeFremd();
        Busquelle quelle(*bus);
        quelle.netzBus = false;
        station::TLeitungsverlauf verlauf(quelle);
        TKlassenstand klasse;
        std::map<int, std::uint64_t> besitzer{{a, 101}, {b, 102}};
        const auto bis = [&](Zeit ende) {
            for (; quelle.jetzt < ende; quelle.jetzt = std::min(ende, quelle.jetzt + 10 * kMs)) {
                verlauf.Aktualisiere();
                klasse.Folge(verlauf, &besitzer);
            }
        };
        sende(*bus, a, ms(0), T, 2, 1, "Hi");
        sende(*bus, b, ms(100), T, 1, 2, "ok");
        bis(ms(300));
        vergleiche(klasse.Stationen(),
                   {{"", 1, 2, 2, 0, 0, 2, 1000, false}, {"", 2, 2, 2, 0, 0, 0, 1000, false}});

        // B's process ends; the slot keeps its dead owner until freed, which
        // Bus::Besitzer does not count.
        besitzer.erase(b);
        bis(ms(350));
        vergleiche(klasse.Stationen(),
                   {{"", 1, 2, 2, 0, 0, 2, 1000, false}, {"", 2, 2, 2, 0, 0, 0, 1000, true}});

        // Another process takes B's slot and sends: a row of its own, at
        // its own rate.
        bus->GibFremdFrei(b, ms(360));
        besitzer[b] = 103;
        sende(*bus, b, ms(400), 2 * T, 1, 4, "x");
        bis(ms(600));
        vergleiche(klasse.Stationen(), {{"", 1, 2, 2, 0, 0, 3, 1000, false},
                                        {"", 2, 2, 2, 0, 0, 0, 1000, true},
                                        {"", 4, 1, 1, 0, 0, 0, 500, false}});
        QCOMPARE(klasse.Stationen()[2].platz, b);

        // A frees its slot and leaves, then comes back to it.
        bus->GibFremdFrei(a, ms(610));
        besitzer.erase(a);
        bis(ms(650));
        QVERIFY(klasse.Stationen()[0].gegangen);
        QVERIFY(!klasse.Stationen()[0].treibt);
        QCOMPARE(bus->BelegeFremd(), a);
        besitzer[a] = 101;
        sende(*bus, a, ms(700), T, 4, 1, "!");
        bis(ms(800));
        vergleiche(klasse.Stationen(), {{"", 1, 3, 3, 0, 0, 3, 1000, false},
                                        {"", 2, 2, 2, 0, 0, 0, 1000, true},
                                        {"", 4, 1, 1, 0, 0, 1, 500, false}});
    }

    // The line picture of a class reads its frames through the class: each
    // station's at its own rate, so its counters are the table's sums, with
    // stations at different rates as with one; a collision is one for each
    // frame in it, as in the table; "beschädigt" there are the frames the
    // check code caught.
    void theLineCountsAsTheTable_data()
    {
        QTest::addColumn<int>("rateB");
        QTest::newRow("one rate") << 1000;
        QTest::newRow("500 bit/s beside 1000") << 500;
        QTest::newRow("100 bit/s beside 1000") << 100;
    }
    void theLineCountsAsTheTable()
    {
        QFETCH(int, rateB);
        std::unique_ptr<Bus> bus = Bus::Privat(100 * kMs);
        const int a = bus->BelegeFremd();
        const int b = bus->BelegeFremd();
        const int c = bus->BelegeFremd();
        Busquelle quelle(*bus); // the line's own rate is 1000 bit/s
        quelle.netzBus = false;
        station::TLeitungsverlauf verlauf(quelle);
        TKlassenstand klasse;
        klasse.SetzeBesitzer({{a, 1}, {b, 2}, {c, 3}});
        verlauf.SetzeRahmenleser(&klasse);
        const Zeit tB = 1'000'000'000 / rateB;
        sende(*bus, a, ms(0), T, 2, 1, "Hi");
        sende(*bus, b, ms(100), tB, 1, 2, "ok");
        const Zeit nachB = 100 + (41 + 2 * 24 + 10) * tB / kMs;
        // A and C collide: both frames damaged.
        sende(*bus, a, ms(nachB), T, 3, 1, "x");
        sende(*bus, c, ms(nachB + 5), T, 1, 3, "y");
        for (; quelle.jetzt < ms(nachB + 200); quelle.jetzt += 10 * kMs)
            verlauf.Aktualisiere();

        std::int64_t gesendet = 0, beschaedigt = 0, uebersehen = 0, kollisionen = 0;
        for (const Stationsstand& z : klasse.Stationen()) {
            gesendet += z.gesendet;
            beschaedigt += z.beschaedigt;
            uebersehen += z.uebersehen;
            kollisionen += z.kollisionen;
        }
        QCOMPARE(gesendet, 6);
        QCOMPARE(kollisionen, 2);
        const station::Zaehler& z = verlauf.Zaehlerstand();
        QCOMPARE(z.rahmen, gesendet);
        QCOMPARE(z.beschaedigt, beschaedigt - uebersehen);
        QCOMPARE(z.kollisionen, kollisionen);
        // The frames as the list shows them, in time order: B's read whole.
        QString zeichen;
        for (const station::Rahmeneintrag& e : verlauf.Rahmen()) {
            if (!e.rahmen.praeambel && e.rahmen.stimmt)
                zeichen += QChar(e.rahmen.daten);
        }
        QVERIFY2(zeichen.startsWith(QStringLiteral("Hiok")), qPrintable(zeichen));
        for (std::size_t i = 1; i < verlauf.Rahmen().size(); ++i)
            QVERIFY(verlauf.Rahmen()[i - 1].rahmen.start <= verlauf.Rahmen()[i].rahmen.start);
    }
};

QTEST_APPLESS_MAIN(TestKlassenstand)
#include "tst_klassenstand.moc"
