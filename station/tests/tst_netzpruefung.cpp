// The check of received samples, the flood brake, and what a network bus
// keeps of the stations it hears: which samples pass, why the others are
// dropped, and that no program on the network can silence a station.
#include "uNetzpruefung.h"
#include "uNetzstationen.h"

#include <QTest>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using station::Flanke;
using station::Flutbremse;
using station::kMs;
using station::Netzfehler;
using station::Netzprobe;
using station::PruefeProbe;
using station::Zeit;

using Aenderung = std::function<void(Netzprobe&)>;
Q_DECLARE_METATYPE(Aenderung)

// A sample as a network bus is handed it: with the writer it came from.
struct Eingang
{
    Netzprobe probe;
    std::uint64_t schreiber;
    Zeit empfangen;
};
// What a program on the network sends, from the instant given on.
using Feind = std::function<std::vector<Eingang>(Zeit)>;
Q_DECLARE_METATYPE(Feind)
Q_DECLARE_METATYPE(Netzfehler)

namespace {

constexpr Zeit kS = 1000 * kMs;

// A frame as a sender at 1000 bit/s sends it: 22 changes a millisecond
// apart from its send instant on, sequence number 10 after 9.
Netzprobe rahmen()
{
    Netzprobe p;
    p.station = 0x1234'5678'9abc'def0u;
    p.folge = 10;
    p.gesendet = 5000 * kS;
    p.baud = 1000;
    p.herkunft = "raum-12-pc-07 (192.168.12.107)";
    for (int i = 0; i < 22; ++i)
        p.flanken.push_back({p.gesendet + i * kMs, i % 2 == 0});
    return p;
}

constexpr std::uint64_t kEigene = 0xe16e;    // the receiving station's own id
constexpr std::uint64_t kOpfer = 0x0bf3;     // the station that must be heard
constexpr std::uint64_t kOpferSchreiber = 7; // its writer
constexpr std::uint64_t kFeind = 100;        // the hostile program's (first) writer

Netzprobe herzschlag(std::uint64_t station, std::uint32_t folge, Zeit gesendet)
{
    Netzprobe p;
    p.station = station;
    p.folge = folge;
    p.gesendet = gesendet;
    p.baud = 1000;
    p.herkunft = "pc";
    return p;
}

// Hands a sample to the bookkeeping as the network unit does: checked
// before the library keeps it, then taken.
Netzfehler gib(station::Netzstationen& stationen, const Eingang& e)
{
    const Netzfehler f = stationen.Pruefe(e.probe, e.schreiber);
    return f != Netzfehler::Keiner ? f
                                   : stationen.Nimm(e.probe, e.schreiber, e.schreiber, e.empfangen);
}

} // namespace

class TestNetzpruefung : public QObject
{
    Q_OBJECT

private slots:
    void checksEachSample_data()
    {
        QTest::addColumn<Aenderung>("aenderung");
        QTest::addColumn<qint64>("letzte"); // -1: nothing taken from the station yet
        QTest::addColumn<Netzfehler>("fehler");
        const auto gleich = [](Netzprobe&) {};
        QTest::newRow("a frame") << Aenderung(gleich) << qint64(9) << Netzfehler::Keiner;
        QTest::newRow("a heartbeat") << Aenderung([](Netzprobe& p) { p.flanken.clear(); })
                                     << qint64(9) << Netzfehler::Keiner;

        QTest::newRow("station 0")
            << Aenderung([](Netzprobe& p) { p.station = 0; }) << qint64(9) << Netzfehler::Station;
        QTest::newRow("station 0 at rate 0: the first reason") << Aenderung([](Netzprobe& p) {
            p.station = 0;
            p.baud = 0;
        }) << qint64(9) << Netzfehler::Station;

        const auto flanken = [](std::size_t n) {
            return Aenderung([n](Netzprobe& p) {
                p.flanken.clear();
                for (std::size_t i = 0; i < n; ++i)
                    p.flanken.push_back({p.gesendet + static_cast<Zeit>(i) * kMs, i % 2 == 0});
            });
        };
        QTest::newRow("64 changes") << flanken(64) << qint64(9) << Netzfehler::Keiner;
        QTest::newRow("65 changes") << flanken(65) << qint64(9) << Netzfehler::Groesse;
        QTest::newRow("origin of 255 bytes")
            << Aenderung([](Netzprobe& p) { p.herkunft.assign(255, 'x'); }) << qint64(9)
            << Netzfehler::Keiner;
        QTest::newRow("origin of 256 bytes")
            << Aenderung([](Netzprobe& p) { p.herkunft.assign(256, 'x'); }) << qint64(9)
            << Netzfehler::Groesse;

        for (const int baud : {1, 2000})
            QTest::addRow("rate %d", baud) << Aenderung([baud](Netzprobe& p) { p.baud = baud; })
                                           << qint64(9) << Netzfehler::Keiner;
        for (const int baud : {INT_MIN, -1, 0, 2001, INT_MAX})
            QTest::addRow("rate %d", baud) << Aenderung([baud](Netzprobe& p) { p.baud = baud; })
                                           << qint64(9) << Netzfehler::Rate;

        QTest::newRow("sent at 0, a change before") << Aenderung([](Netzprobe& p) {
            p.gesendet = 0;
            p.flanken = {{-kS, true}, {0, false}};
        }) << qint64(9) << Netzfehler::Keiner;
        QTest::newRow("sent before 0") << Aenderung([](Netzprobe& p) {
            p.gesendet = -1;
            p.flanken.clear();
        }) << qint64(9) << Netzfehler::Zeit;
        QTest::newRow("sent at the end of the range") << Aenderung([](Netzprobe& p) {
            p.gesendet = INT64_MAX;
            p.flanken.clear();
        }) << qint64(9) << Netzfehler::Zeit;
        const auto erste = [](Zeit relativ) {
            return Aenderung(
                [relativ](Netzprobe& p) { p.flanken.front().zeit = p.gesendet + relativ; });
        };
        QTest::newRow("a change 1 s before sending")
            << erste(-station::kNetzZurueck) << qint64(9) << Netzfehler::Keiner;
        QTest::newRow("a change further back")
            << erste(-station::kNetzZurueck - 1) << qint64(9) << Netzfehler::Zeit;
        QTest::newRow("a change at the start of the range")
            << Aenderung([](Netzprobe& p) { p.flanken.front().zeit = INT64_MIN; }) << qint64(9)
            << Netzfehler::Zeit;
        const auto letzte = [](Zeit relativ) {
            return Aenderung(
                [relativ](Netzprobe& p) { p.flanken.back().zeit = p.gesendet + relativ; });
        };
        QTest::newRow("the last change a frame at 1 bit/s ahead")
            << letzte(station::kVoraus) << qint64(9) << Netzfehler::Keiner;
        QTest::newRow("a change further ahead")
            << letzte(station::kVoraus + 1) << qint64(9) << Netzfehler::Zeit;
        QTest::newRow("changes at one instant")
            << Aenderung([](Netzprobe& p) { p.flanken[3].zeit = p.flanken[2].zeit; }) << qint64(9)
            << Netzfehler::Keiner;
        QTest::newRow("changes that go back")
            << Aenderung([](Netzprobe& p) { p.flanken[3].zeit = p.flanken[2].zeit - 1; })
            << qint64(9) << Netzfehler::Zeit;

        QTest::newRow("the first from a station")
            << Aenderung(gleich) << qint64(-1) << Netzfehler::Keiner;
        QTest::newRow("samples lost before")
            << Aenderung(gleich) << qint64(2) << Netzfehler::Keiner;
        QTest::newRow("a duplicate") << Aenderung(gleich) << qint64(10) << Netzfehler::Folge;
        QTest::newRow("an older one") << Aenderung(gleich) << qint64(11) << Netzfehler::Folge;
        QTest::newRow("numbers wrapped around") << Aenderung([](Netzprobe& p) { p.folge = 1; })
                                                << qint64(0xFFFF'FFFF) << Netzfehler::Keiner;
        QTest::newRow("half the numbers back")
            << Aenderung([](Netzprobe& p) { p.folge = 0x8000'0000u; }) << qint64(0)
            << Netzfehler::Folge;
        QTest::newRow("a bad instant before its number")
            << Aenderung([](Netzprobe& p) { p.flanken[3].zeit = 0; }) << qint64(10)
            << Netzfehler::Zeit;
    }
    void checksEachSample()
    {
        QFETCH(Aenderung, aenderung);
        QFETCH(qint64, letzte);
        QFETCH(Netzfehler, fehler);
        Netzprobe p = rahmen();
        aenderung(p);
        std::optional<std::uint32_t> folge;
        if (letzte >= 0)
            folge = static_cast<std::uint32_t>(letzte);
        QCOMPARE(PruefeProbe(p, folge), fehler);
    }

    // Samples of `anzahl` changes `abstand` apart, each beginning `luecke`
    // after the last change of the one before, as a station's frames land on
    // the local clock. The brake lets through what a line at 2000 bit/s
    // carries with a burst of one frame, all or nothing of each sample, and
    // never more than that line time allows.
    void brakesWhatNoLineCarries_data()
    {
        QTest::addColumn<int>("anzahl");
        QTest::addColumn<Zeit>("abstand");
        QTest::addColumn<Zeit>("luecke");
        QTest::addColumn<int>("proben");
        QTest::addColumn<int>("mindestens"); // samples let through
        QTest::addColumn<int>("hoechstens");
        QTest::newRow("frames at 1000 bit/s") << 22 << kMs << 3 * kMs << 500 << 500 << 500;
        QTest::newRow("frames at 2000 bit/s") << 24 << kMs / 2 << kMs / 2 << 500 << 500 << 500;
        QTest::newRow("a frame at one instant, a frame's time apart")
            << 24 << Zeit(0) << 12 * kMs << 100 << 100 << 100;
        QTest::newRow("more than a frame at one instant") << 25 << Zeit(0) << kS << 10 << 0 << 0;
        QTest::newRow("heartbeats") << 0 << Zeit(0) << Zeit(0) << 100 << 100 << 100;
        // 5000 changes a second offered: some 2000 get through.
        QTest::newRow("a flood") << 10 << kMs / 10 << 11 * kMs / 10 << 500 << 150 << 205;
        QTest::newRow("a flood at one instant") << 24 << Zeit(0) << Zeit(0) << 500 << 1 << 1;
    }
    void brakesWhatNoLineCarries()
    {
        QFETCH(int, anzahl);
        QFETCH(Zeit, abstand);
        QFETCH(Zeit, luecke);
        QFETCH(int, proben);
        QFETCH(int, mindestens);
        QFETCH(int, hoechstens);
        Flutbremse bremse;
        Zeit t = 1000 * kS;
        int durch = 0;
        std::vector<Zeit> gelassen;
        for (int k = 0; k < proben; ++k) {
            std::vector<Flanke> flanken;
            for (int i = 0; i < anzahl; ++i)
                flanken.push_back({t + i * abstand, i % 2 == 0});
            if (bremse.Lasse(flanken)) {
                ++durch;
                for (const Flanke& f : flanken)
                    gelassen.push_back(f.zeit);
            }
            t += (anzahl > 0 ? (anzahl - 1) * abstand : 0) + luecke;
        }
        QVERIFY2(durch >= mindestens && durch <= hoechstens, qPrintable(QString::number(durch)));
        // In every stretch of line time, at most its share plus a frame.
        for (std::size_t i = 0, j = 0; i < gelassen.size(); ++i) {
            while (gelassen[i] - gelassen[j] > 100 * kMs)
                ++j;
            const Zeit dauer = gelassen[i] - gelassen[j];
            QVERIFY(static_cast<Zeit>(i - j + 1) <= dauer / Flutbremse::kKosten + 25);
        }
    }

    // What programs on the network send in other stations' names, before
    // the station that must be heard sends 12 pulses 10 ms apart (it sent a
    // heartbeat before them, and before the program when it comes first).
    // Every pulse arrives, where it was sent; the program holds at most the
    // slots given, and its samples are counted under the reason given. On a
    // full line the station is refused a slot until one frees (the first of
    // the program's writers leaves), then heard.
    void noProgramSilencesAStation_data()
    {
        QTest::addColumn<Feind>("feind");
        QTest::addColumn<bool>("opferZuerst");
        QTest::addColumn<Netzfehler>("grund");
        QTest::addColumn<int>("mindestens"); // samples counted under grund
        QTest::addColumn<int>("plaetze");    // the program's slots at most
        QTest::addColumn<bool>("voll");      // the line is full until one leaves

        constexpr int kErfunden = 200'000;
        QTest::newRow("ids made up") << Feind([](Zeit t) {
            std::vector<Eingang> aus;
            for (int i = 1; i <= kErfunden; ++i)
                aus.push_back({herzschlag(0xfe00'0000u + i, 1, t), kFeind, t + kMs});
            return aus;
        }) << false << Netzfehler::Fremd
                                     << kErfunden - 1 << 1 << false;
        QTest::newRow("an id copied, its number far ahead") << Feind([](Zeit t) {
            std::vector<Eingang> aus;
            for (std::uint32_t k = 0; k < 12; ++k)
                aus.push_back({herzschlag(kOpfer, 0x4000'0000u + k, t), kFeind, t + kMs});
            return aus;
        }) << true << Netzfehler::Fremd << 12 << 0 << false;
        QTest::newRow("an id copied, its clock 10 s ahead") << Feind([](Zeit t) {
            return std::vector<Eingang>{{herzschlag(kOpfer, 2, t + 10 * kS), kFeind, t + kMs},
                                        {herzschlag(kOpfer, 3, t + 10 * kS), kFeind, t + kMs}};
        }) << true << Netzfehler::Fremd << 2 << 0 << false;
        QTest::newRow("an id copied by a writer with an id of its own") << Feind([](Zeit t) {
            return std::vector<Eingang>{{herzschlag(0xaaaa, 1, t), kFeind, t + kMs},
                                        {herzschlag(kOpfer, 9, t), kFeind, t + kMs}};
        }) << true << Netzfehler::Fremd << 1 << 1 << false;
        QTest::newRow("the receiving station's own id") << Feind([](Zeit t) {
            return std::vector<Eingang>{{herzschlag(kEigene, 1, t), kFeind, t + kMs}};
        }) << true << Netzfehler::Fremd << 1 << 0 << false;
        QTest::newRow("a writer for each id: the line full") << Feind([](Zeit t) {
            std::vector<Eingang> aus;
            for (std::uint64_t i = 0; i < 80; ++i)
                aus.push_back({herzschlag(0xfe00 + i, 1, t), kFeind + i, t + kMs});
            return aus;
        }) << false << Netzfehler::Voll << 80 - 63 << 63 << true;
    }
    void noProgramSilencesAStation()
    {
        QFETCH(Feind, feind);
        QFETCH(bool, opferZuerst);
        QFETCH(Netzfehler, grund);
        QFETCH(int, mindestens);
        QFETCH(int, plaetze);
        QFETCH(bool, voll);
        std::unique_ptr<station::Bus> bus = station::Bus::Privat(130 * kMs);
        station::Netzstationen stationen(*bus, kEigene);
        const Zeit anfang = station::jetzt();
        Zeit t = anfang;
        std::uint32_t folge = 1;
        const auto opfer = [&](std::vector<station::Netzflanke> flanken) {
            Netzprobe p = herzschlag(kOpfer, folge++, t);
            p.herkunft = "opfer";
            p.flanken = std::move(flanken);
            return gib(stationen, {p, kOpferSchreiber, t + kMs});
        };
        if (opferZuerst)
            QCOMPARE(opfer({}), Netzfehler::Keiner);
        for (const Eingang& e : feind(t))
            gib(stationen, e);
        // The station's samples come when the flood has been taken, which
        // takes a while under a race checker: a sample sent before that,
        // and only taken now, would lie behind the readers' horizon.
        t = std::max(t, station::jetzt());
        const auto gezaehlt = stationen.Verworfen()[static_cast<std::size_t>(grund)];
        QVERIFY2(gezaehlt >= std::uint64_t(mindestens), qPrintable(QString::number(gezaehlt)));
        QVERIFY(stationen.Herkunft().size() <= std::size_t(plaetze + (opferZuerst ? 1 : 0)));
        if (!opferZuerst) {
            t += kMs;
            QCOMPARE(opfer({}), voll ? Netzfehler::Voll : Netzfehler::Keiner);
        }
        if (voll) {
            // Every writer but the program's first is still there.
            std::vector<std::uint64_t> da{kOpferSchreiber};
            for (std::uint64_t i = 1; i < 80; ++i)
                da.push_back(kFeind + i);
            stationen.Behalte(da, stationen.Marke());
            QCOMPARE(stationen.Herkunft().size(), std::size_t(62));
        }

        std::vector<Zeit> gesendet;
        for (int i = 0; i < 12; ++i) {
            t += 10 * kMs;
            gesendet.push_back(t);
            QCOMPARE(opfer({{t, true}, {t + 2 * kMs, false}}), Netzfehler::Keiner);
        }
        std::vector<station::Flanke> ganz;
        std::vector<station::Platzflanke> plaetzeFlanken;
        bus->Verlauf(anfang, t + station::kVoraus, ganz, &plaetzeFlanken);
        std::vector<Zeit> angekommen;
        for (const station::Platzflanke& f : plaetzeFlanken)
            if (f.platz != 0 && f.pegel && f.zeit > anfang)
                angekommen.push_back(f.zeit);
        QCOMPARE(angekommen.size(), gesendet.size());
        // Mapped by the station's own delay (1 ms), not by a forged clock.
        for (std::size_t i = 0; i < gesendet.size(); ++i)
            QVERIFY(angekommen[i] >= gesendet[i] && angekommen[i] <= gesendet[i] + 5 * kMs);
    }

    // A writer that is gone is forgotten with its id and its station's slot,
    // one bound after the list of writers was asked for is not.
    void writersGoneAreForgotten()
    {
        std::unique_ptr<station::Bus> bus = station::Bus::Privat(130 * kMs);
        station::Netzstationen stationen(*bus, kEigene);
        const Zeit t = station::jetzt();
        QCOMPARE(gib(stationen, {herzschlag(1, 1, t), 11, t}), Netzfehler::Keiner);
        const std::uint64_t marke = stationen.Marke();
        QCOMPARE(gib(stationen, {herzschlag(2, 1, t), 12, t}), Netzfehler::Keiner);
        stationen.Behalte({}, marke); // asked before writer 12 came
        QCOMPARE(stationen.Herkunft().size(), std::size_t(1));
        // Id 1 is free for another writer now; 12 keeps id 2.
        QCOMPARE(gib(stationen, {herzschlag(1, 1, t), 13, t}), Netzfehler::Keiner);
        QCOMPARE(gib(stationen, {herzschlag(2, 2, t), 14, t}), Netzfehler::Fremd);
        // A late sample of the writer forgotten.
        const Netzprobe spaet = herzschlag(1, 2, t);
        QCOMPARE(stationen.Nimm(spaet, 11, 11, t), Netzfehler::Fremd);
        // An idle station silent for kStilleRuhig: let go.
        stationen.Raeume(t + station::Netzstationen::kStilleRuhig + kMs);
        QVERIFY(stationen.Herkunft().empty());
    }

    // An idle station is heard by its pulses alone: they keep it on the line
    // and its clock mapping fresh, but make no station of an id whose
    // samples have no writer here, and are bound to one writer as samples
    // are. One that drives the line is let go after a short silence (its
    // line must be free soon when it dies), an idle one after a long one.
    void pulsesKeepAStationHeardButMakeNone_data()
    {
        QTest::addColumn<bool>("treibt");
        QTest::addColumn<Zeit>("stille");
        QTest::newRow("idle") << false << station::Netzstationen::kStilleRuhig;
        QTest::newRow("driving the line") << true << station::Netzstationen::kStille;
    }
    void pulsesKeepAStationHeardButMakeNone()
    {
        QFETCH(bool, treibt);
        QFETCH(Zeit, stille);
        constexpr std::uint64_t kPulsgeber = 70;
        std::unique_ptr<station::Bus> bus = station::Bus::Privat(130 * kMs);
        station::Netzstationen stationen(*bus, kEigene);
        const Zeit t = station::jetzt();
        QCOMPARE(stationen.PruefePuls(herzschlag(kOpfer, 1, t), kPulsgeber, t), Netzfehler::Keiner);
        stationen.NimmPulse();
        QVERIFY(stationen.Herkunft().empty());
        Netzprobe erste = herzschlag(kOpfer, 1, t);
        if (treibt)
            erste.flanken.push_back({t, true});
        QCOMPARE(gib(stationen, {erste, kOpferSchreiber, t}), Netzfehler::Keiner);
        const Zeit spaeter = t + stille / 2;
        QCOMPARE(stationen.PruefePuls(herzschlag(kOpfer, 2, spaeter), kPulsgeber, spaeter),
                 Netzfehler::Keiner);
        // Another program's pulses in its name.
        QCOMPARE(stationen.PruefePuls(herzschlag(kOpfer, 3, spaeter), kFeind, spaeter),
                 Netzfehler::Fremd);
        stationen.NimmPulse();
        stationen.Raeume(t + stille + kMs);
        QCOMPARE(stationen.Herkunft().size(), std::size_t(1));
        stationen.Raeume(spaeter + stille + kMs);
        QVERIFY(stationen.Herkunft().empty());
    }

    // Idle stations pulse less often the larger the class, so that each
    // takes in the same few pulses a second: they are let go only after as
    // many of their intervals as in a small class, on a line of thirty as
    // its stations count it, or as the station's own pulses show it counts.
    void idleStationsOfALargeClassStay_data()
    {
        QTest::addColumn<int>("andere");       // other stations heard
        QTest::addColumn<Zeit>("pulsabstand"); // between one station's last two pulses
        QTest::addColumn<Zeit>("stille");
        QTest::newRow("thirty on the line") << 29 << Zeit{0} << 9 * (29 * kMs * 1000 / 2) / 2;
        QTest::newRow("its pulses 20 s apart") << 1 << 20'000 * kMs << 90'000 * kMs;
    }
    void idleStationsOfALargeClassStay()
    {
        QFETCH(int, andere);
        QFETCH(Zeit, pulsabstand);
        QFETCH(Zeit, stille);
        std::unique_ptr<station::Bus> bus = station::Bus::Privat(130 * kMs);
        station::Netzstationen stationen(*bus, kEigene);
        const Zeit t = station::jetzt();
        for (int i = 0; i < andere; ++i)
            QCOMPARE(gib(stationen, {herzschlag(1000 + i, 1, t), std::uint64_t(100 + i), t}),
                     Netzfehler::Keiner);
        if (pulsabstand > 0) {
            for (std::uint32_t i = 0; i < 2; ++i) {
                const Zeit vor = t - (1 - Zeit(i)) * pulsabstand;
                QCOMPARE(stationen.PruefePuls(herzschlag(1000, i + 1, vor), 70, t),
                         Netzfehler::Keiner);
                stationen.NimmPulse();
            }
        }
        QCOMPARE(stationen.Gehoert(), std::size_t(andere));
        stationen.Raeume(t + station::Netzstationen::kStilleRuhig + kMs);
        QCOMPARE(stationen.Gehoert(), std::size_t(andere));
        stationen.Raeume(t + stille - kMs);
        QCOMPARE(stationen.Gehoert(), std::size_t(andere));
        stationen.Raeume(t + stille + kMs);
        QCOMPARE(stationen.Gehoert(), std::size_t(0));
    }

    // A frame whose sender was held up while entering it goes out in two
    // samples; the second came faster than the first (the first one's delay
    // is all its clock mapping knows yet). Its bits keep their spacing.
    void aFrameInTwoSamplesKeepsItsBits()
    {
        std::unique_ptr<station::Bus> bus = station::Bus::Privat(130 * kMs);
        station::Netzstationen stationen(*bus, kEigene);
        const Zeit t = station::jetzt();
        Netzprobe vorn = herzschlag(kOpfer, 1, t - 20 * kMs);
        Netzprobe hinten = herzschlag(kOpfer, 2, t - 15 * kMs);
        for (int i = 0; i < 22; ++i)
            (i < 5 ? vorn : hinten).flanken.push_back({vorn.gesendet + i * kMs, i % 2 == 0});
        QCOMPARE(gib(stationen, {vorn, kOpferSchreiber, t - 10 * kMs}), Netzfehler::Keiner);
        QCOMPARE(gib(stationen, {hinten, kOpferSchreiber, t - 13 * kMs}), Netzfehler::Keiner);
        QTest::qSleep(200);
        std::vector<Flanke> linie;
        bus->Verlauf(t - kS, bus->Horizont(), linie);
        QCOMPARE(linie.size(), std::size_t(22));
        for (std::size_t i = 1; i < linie.size(); ++i)
            QCOMPARE(linie[i].zeit - linie[i - 1].zeit, kMs);
    }

    // A sample held up past the readers' horizon (a slow repair, a busy
    // machine) never changes what they have read: a frame comes whole, moved
    // after the horizon, or, later than the margin, not at all and counted.
    // The next frame, sent 30 ms after it, keeps its distance.
    void aLateSampleNeverChangesWhatWasRead_data()
    {
        QTest::addColumn<int>("spaetMs"); // how long ago it was sent
        QTest::addColumn<Netzfehler>("fehler");
        QTest::newRow("in time") << 50 << Netzfehler::Keiner;
        QTest::newRow("past the horizon") << 200 << Netzfehler::Keiner;
        QTest::newRow("a second late") << 1000 << Netzfehler::Keiner;
        QTest::newRow("later than allowed") << 1800 << Netzfehler::Spaet;
    }
    void aLateSampleNeverChangesWhatWasRead()
    {
        QFETCH(int, spaetMs);
        QFETCH(Netzfehler, fehler);
        std::unique_ptr<station::Bus> bus = station::Bus::Privat(130 * kMs);
        station::Netzstationen stationen(*bus, kEigene);
        const Zeit t = station::jetzt();
        // The clocks are the same, the network takes no time.
        QCOMPARE(gib(stationen, {herzschlag(kOpfer, 1, t), kOpferSchreiber, t}),
                 Netzfehler::Keiner);
        const auto rahmenAb = [](std::uint32_t folge, Zeit gesendet) {
            Netzprobe p = herzschlag(kOpfer, folge, gesendet);
            for (int i = 0; i < 22; ++i)
                p.flanken.push_back({p.gesendet + i * kMs, i % 2 == 0});
            return p;
        };
        const Zeit horizont = bus->Horizont();
        const Zeit gesendet = t - spaetMs * kMs;
        QCOMPARE(gib(stationen, {rahmenAb(2, gesendet), kOpferSchreiber, station::jetzt()}),
                 fehler);
        QCOMPARE(
            gib(stationen, {rahmenAb(3, gesendet + 30 * kMs), kOpferSchreiber, station::jetzt()}),
            fehler);
        // Read once the record is final beyond the frame.
        QTest::qSleep(200);
        std::vector<Flanke> linie;
        QVERIFY(!bus->Verlauf(t - kS, bus->Horizont(), linie)); // off before it
        if (fehler != Netzfehler::Keiner) {
            QVERIFY(linie.empty());
            return;
        }
        QCOMPARE(linie.size(), std::size_t(44));
        QVERIFY(linie.front().zeit >= horizont);
        for (std::size_t i = 1; i < linie.size(); ++i) {
            if (i != 22)
                QCOMPARE(linie[i].zeit - linie[i - 1].zeit, kMs);
        }
        // 9 ms between the frames, less what the clock mapping allows for
        // drift over the 30 ms between them (6 µs).
        QVERIFY(linie[22].zeit - linie[21].zeit > 8 * kMs);
    }

    // The line has one noise source: the first writer heard. Its pulses go
    // into a slot that has no origin; another writer's noise is refused and
    // counted, and enters nothing, until the first one is gone.
    void oneNoiseSource()
    {
        std::unique_ptr<station::Bus> bus = station::Bus::Privat(130 * kMs);
        station::Netzstationen stationen(*bus, kEigene);
        const Zeit t = station::jetzt();
        const auto puls = [&](std::uint64_t id, std::uint32_t folge, Zeit von) {
            Netzprobe p = herzschlag(id, folge, t);
            p.flanken = {{von, true}, {von + kMs, false}};
            return p;
        };
        const auto stoere = [&](const Netzprobe& p, std::uint64_t schreiber) {
            const Netzfehler f = stationen.PruefeStoerung(p, schreiber);
            return f != Netzfehler::Keiner ? f : stationen.NimmStoerung(p, schreiber, schreiber, t);
        };
        const auto zweite = [&] {
            return stationen.Verworfen()[static_cast<std::size_t>(Netzfehler::Zweitquelle)];
        };
        const auto pulse = [&](int platz) {
            std::vector<Flanke> ganz;
            std::vector<station::Platzflanke> plaetze;
            bus->Verlauf(t - kS, t + kS, ganz, &plaetze);
            int an = 0;
            for (const station::Platzflanke& f : plaetze)
                an += f.platz == platz && f.pegel && f.zeit > t - kS;
            return an;
        };

        QCOMPARE(stationen.Stoerplatz(), -1);
        QCOMPARE(stoere(puls(5, 1, t + 10 * kMs), 21), Netzfehler::Keiner);
        const int platz = stationen.Stoerplatz();
        QVERIFY(platz > 0);
        QVERIFY(stationen.Herkunft().empty()); // no station
        QCOMPARE(stoere(puls(6, 1, t + 20 * kMs), 22), Netzfehler::Zweitquelle);
        QCOMPARE(stoere(puls(5, 1, t + 30 * kMs), 22), Netzfehler::Zweitquelle); // its id copied
        QCOMPARE(zweite(), std::uint64_t(2));
        QCOMPARE(stoere(puls(5, 2, t + 40 * kMs), 21), Netzfehler::Keiner);
        QCOMPARE(stoere(puls(5, 2, t + 50 * kMs), 21), Netzfehler::Folge); // checked as a station's
        QCOMPARE(pulse(platz), 2);
        {
            // Noise that comes after the readers have read its instant is
            // not entered where they read; it is counted as late.
            // A sample on time shows the clocks; the next was 210 ms on
            // its way.
            station::Netzstationen andere(*bus, kEigene);
            const Netzprobe puenktlich = herzschlag(7, 1, t);
            QCOMPARE(andere.PruefeStoerung(puenktlich, 23), Netzfehler::Keiner);
            QCOMPARE(andere.NimmStoerung(puenktlich, 23, 23, t), Netzfehler::Keiner);
            Netzprobe spaet = puls(7, 2, t - 200 * kMs);
            spaet.gesendet = t - 210 * kMs;
            QCOMPARE(andere.PruefeStoerung(spaet, 23), Netzfehler::Keiner);
            QCOMPARE(andere.NimmStoerung(spaet, 23, 23, t), Netzfehler::Spaet);
            QCOMPARE(pulse(andere.Stoerplatz()), 0);
        }

        // The source's writer is gone: its slot is freed, and the next binds.
        const std::uint64_t marke = stationen.Marke();
        stationen.BehalteStoerung({22}, marke);
        QCOMPARE(stationen.Stoerplatz(), -1);
        QCOMPARE(stoere(puls(6, 2, t + 60 * kMs), 22), Netzfehler::Keiner);
        QVERIFY(stationen.Stoerplatz() >= 0);
        QCOMPARE(stoere(puls(5, 4, t + 70 * kMs), 21), Netzfehler::Zweitquelle);
        QCOMPARE(zweite(), std::uint64_t(3));

        // A source that falls silent (its window killed; the library keeps
        // its writer for minutes) is let go, and the next binds.
        stationen.Raeume(t + station::Netzstationen::kStilleStoerung / 2);
        QVERIFY(stationen.Stoerplatz() >= 0);
        stationen.Raeume(t + station::Netzstationen::kStilleStoerung + kMs);
        QCOMPARE(stationen.Stoerplatz(), -1);
        QCOMPARE(stoere(puls(5, 5, t + 80 * kMs), 21), Netzfehler::Keiner);
        QCOMPARE(zweite(), std::uint64_t(3));
    }

    // Noise on a station's clock lands on the bits of that station's frame
    // where the class window laid it, whatever the noise source's clock and
    // however late its packet: every PC reads the same frame hit the same
    // way. Noise on the clock of a station not heard sending is refused.
    void noiseOnAStationsClockHitsTheSameBits()
    {
        std::unique_ptr<station::Bus> bus = station::Bus::Privat(130 * kMs);
        station::Netzstationen stationen(*bus, kEigene);
        const Zeit t = station::jetzt();
        const Zeit stunde = 3600 * kS; // the station's clock is an hour ahead
        Netzprobe rahmen = herzschlag(kOpfer, 1, t + stunde);
        for (int i = 0; i < 22; ++i)
            rahmen.flanken.push_back({t + stunde + 20 * kMs + i * kMs, i % 2 == 0});
        QCOMPARE(gib(stationen, {rahmen, kOpferSchreiber, t + 2 * kMs}), Netzfehler::Keiner);

        const auto stoere = [&](std::uint64_t anker, std::uint32_t folge, Zeit gesendet, Zeit von,
                                Zeit empfangen) {
            Netzprobe p = herzschlag(77, folge, gesendet);
            p.anker = anker;
            p.flanken = {{von, true}, {von + kMs / 2, false}};
            const Netzfehler f = stationen.PruefeStoerung(p, 23);
            return f != Netzfehler::Keiner ? f : stationen.NimmStoerung(p, 23, 23, empfangen);
        };
        // Half a bit into the frame's sixth bit, sent 3 ms after the frame
        // on the station's clock and 9 ms on the way.
        QCOMPARE(
            stoere(kOpfer, 1, t + stunde + 3 * kMs, t + stunde + 25 * kMs + kMs / 2, t + 12 * kMs),
            Netzfehler::Keiner);
        QCOMPARE(stoere(0xabc, 2, t + stunde + 4 * kMs, t + stunde + 26 * kMs, t + 13 * kMs),
                 Netzfehler::Zeit);

        QTest::qSleep(200);
        std::vector<Flanke> linie;
        std::vector<station::Platzflanke> plaetze;
        bus->Verlauf(t - kS, bus->Horizont(), linie, &plaetze);
        Zeit bit6 = -1, stoerung = -1;
        int flanke = 0;
        for (const station::Platzflanke& f : plaetze) {
            if (f.platz == stationen.Stoerplatz() && f.pegel)
                stoerung = f.zeit;
            else if (f.platz != stationen.Stoerplatz() && f.zeit > t && flanke++ == 5)
                bit6 = f.zeit;
        }
        QVERIFY(bit6 > 0 && stoerung > 0);
        QCOMPARE(stoerung - bit6, kMs / 2);
    }

    // A sample the brake refuses costs nothing: one that fits goes through
    // right after it.
    void aRefusedSampleCostsNothing()
    {
        Flutbremse bremse;
        const std::vector<Flanke> zuViel(25, Flanke{1000 * kS, true});
        const std::vector<Flanke> rahmen(24, Flanke{1000 * kS, true});
        QVERIFY(!bremse.Lasse(zuViel));
        QVERIFY(bremse.Lasse(rahmen));
        QVERIFY(!bremse.Lasse({{1000 * kS, false}}));
    }
};

QTEST_GUILESS_MAIN(TestNetzpruefung)
#include "tst_netzpruefung.moc"
