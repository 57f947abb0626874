// The teacher's class window on a virtual bus that the test makes: two real
// stations send, the table lists both with their frames, a station's row is
// lit while it sends, and a pulse put on the line by "Jetzt stören" is
// counted by the window as the receiver's check code saw it; a station that
// leaves keeps its row, greyed. The window
// stays hidden: painting threads are not what is tested here.
#include "linienbau.h"
#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "platform/thread.h"
#include "uAufzeichnung.h"
#include "uKlassenfenster.h"
#include "uLeitungsbild.h"
#include "uUtil.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

using station::Zeit;

namespace {

std::string busName()
{
    return "test-" + std::to_string(QCoreApplication::applicationPid()) + "-klasse";
}

// A station's line whose first reading of the clock, the instant its
// sender's schedule begins, is kept.
class MerkNetz : public TNetzHW
{
public:
    explicit MerkNetz(const std::string& bus) { OeffneBus(bus); }
    Zeit Jetzt() override
    {
        const Zeit t = TNetzHW::Jetzt();
        Zeit keiner = -1;
        erstes.compare_exchange_strong(keiner, t);
        return t;
    }
    std::atomic<Zeit> erstes{-1};
};

struct Lauf
{
    bool ende = false;
};

TSender* neuerSender(TNetzHW& netz, int baud, int quelle, int ziel, const QByteArray& text,
                     Lauf& lauf)
{
    auto* s = new TSender;
    s->SetzeBaud(baud);
    s->SetzeQuelle(static_cast<std::uint8_t>(quelle));
    s->SetzeZiel(static_cast<std::uint8_t>(ziel));
    s->SetzeNetz(&netz);
    s->SetzeText(text.toStdString());
    s->OnEnde = [&lauf] { lauf.ende = true; };
    return s;
}

enum Spalte
{
    kHerkunft,
    kQuelle,
    kGesendet,
    kHeil,
    kBeschaedigt
};

// The table's row whose source address is quelle, -1 for none.
int zeileVon(const QAbstractItemModel& m, int quelle)
{
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.index(r, kQuelle).data().toString() == QString::number(quelle))
            return r;
    return -1;
}

QList<int> leuchtend(const QAbstractItemModel& m)
{
    QList<int> zeilen;
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.index(r, kHerkunft).data(Qt::BackgroundRole).isValid())
            zeilen << r;
    return zeilen;
}

} // namespace

class TestKlassenfenster : public QObject
{
    Q_OBJECT
private slots:
    void init() { station::entferneBus(busName()); }
    void cleanup() { station::entferneBus(busName()); }

    void stationsAndNoise()
    {
        const std::string name = busName();
        auto fenster = std::make_unique<station::TKlassenfenster>(QStringLiteral("sim:") +
                                                                  QString::fromStdString(name));
        QVERIFY2(fenster->Fehler().isEmpty(), qPrintable(fenster->Fehler()));
        QCOMPARE(fenster->windowTitle(),
                 QStringLiteral("Bitlauf – Klasse: ") + QString::fromStdString(name));
        QVERIFY(!fenster->cbStoerung->isChecked()); // off until the teacher wants it
        QVERIFY(fenster->gbStoerung->isEnabled());
        const QAbstractItemModel& tabelle = *fenster->tvStationen->model();
        QCOMPARE(tabelle.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Herkunft"));

        // Two stations take turns; the window's own slot gets no row.
        MerkNetz netzA(name), netzB(name);
        // The window listens: the stations count only themselves.
        QCOMPARE(netzA.Stationen(), 2);
        QCOMPARE(fenster->Stoerplatz(), -1);
        Lauf laufA, laufB;
        neuerSender(netzA, 250, 3, 4, "abc", laufA)->Start();
        QVERIFY(platform::waitWhileServing([&] { return laufA.ende; }, 20'000));
        neuerSender(netzB, 250, 4, 3, "xy", laufB)->Start();
        QVERIFY(platform::waitWhileServing([&] { return laufB.ende; }, 20'000));
        QVERIFY2(platform::waitWhileServing(
                     [&] {
                         const int a = zeileVon(tabelle, 3), b = zeileVon(tabelle, 4);
                         return a >= 0 && b >= 0 &&
                                tabelle.index(a, kGesendet).data().toInt() == 3 &&
                                tabelle.index(b, kGesendet).data().toInt() == 2;
                     },
                     10'000),
                 qPrintable(QString::number(tabelle.rowCount())));
        QCOMPARE(tabelle.rowCount(), 2);
        QVERIFY(leuchtend(tabelle).isEmpty());
        QVERIFY2(fenster->lKlasse->text().startsWith(QStringLiteral("Stationen: 2 ")),
                 qPrintable(fenster->lKlasse->text()));

        // Sorting by frames sent puts station 4 (2 frames) first.
        fenster->tvStationen->sortByColumn(kGesendet, Qt::AscendingOrder);
        QCOMPARE(tabelle.index(0, kQuelle).data().toInt(), 4);
        fenster->tvStationen->sortByColumn(kGesendet, Qt::DescendingOrder);
        QCOMPARE(tabelle.index(0, kQuelle).data().toInt(), 3);

        // While station 3 sends, its row is lit, and only its row.
        Lauf laufA2;
        neuerSender(netzA, 250, 3, 4, "langer Text", laufA2)->Start();
        QList<int> lit;
        QVERIFY(platform::waitWhileServing(
            [&] {
                lit = leuchtend(tabelle);
                return lit.size() == 1 && lit[0] == zeileVon(tabelle, 3);
            },
            10'000));
        QVERIFY(platform::waitWhileServing([&] { return laufA2.ende; }, 20'000));
        QVERIFY(platform::waitWhileServing([&] { return leuchtend(tabelle).isEmpty(); }, 10'000));

        // A receiver at 3; station 4 sends it "abc" slowly, and the teacher
        // puts one pulse of 1.9 T early on two off bits of "c" (by then the
        // window knows the station's rate from the frames before). However
        // late the click lands within the first bit, one or both of them
        // read wrong, a burst that CRC-4 always sees: the receiver marks
        // "c" damaged, the window counts one caught.
        constexpr int kBaud = 25;
        const Zeit T = BitzeitNs(kBaud);
        TNetzHW netzE;
        netzE.OeffneBus(name);
        auto* empfaenger = new TEmpfaenger;
        empfaenger->SetzeBaud(kBaud);
        empfaenger->SetzeEigeneAdresse(3);
        empfaenger->SetzeNetz(&netzE);
        QByteArray text;
        empfaenger->OnEmpfang = [&] { text += QByteArray::fromStdString(empfaenger->HoleText()); };
        bool geendet = false;
        empfaenger->OnTerminate = [&] { geendet = true; };
        empfaenger->Start();
        // Ended also when a check fails, before what it writes to goes.
        const std::unique_ptr<TEmpfaenger, std::function<void(TEmpfaenger*)>> ende(
            empfaenger, [&](TEmpfaenger* e) {
                e->Terminate();
                platform::waitWhileServing([&] { return geendet; }, 10'000);
            });

        fenster->sbStoerungsLaenge->setValue(190);
        MerkNetz netzC(name);
        Lauf laufC;
        neuerSender(netzC, kBaud, 4, 3, "abc", laufC)->Start();
        QVERIFY(platform::waitWhileServing([&] { return netzC.erstes.load() >= 0; }, 10'000));
        const std::vector<bool> c = linienbau::rahmen(3, 4, 'c');
        int aus = 1;
        while (c[static_cast<std::size_t>(aus)] || c[static_cast<std::size_t>(aus + 1)])
            ++aus;
        const Zeit ziel = netzC.erstes.load() + (41 + 2 * 24 + aus) * T + T / 20;
        // The pulse goes on the line a little after the click.
        QVERIFY(platform::waitWhileServing(
            [&] { return station::jetzt() >= ziel - 20 * station::kMs; }, 20'000));
        QTest::mouseClick(fenster->bJetztStoeren, Qt::LeftButton);
        QVERIFY(fenster->Stoerplatz() >= 0); // the noise drives a slot of its own now

        QVERIFY(platform::waitWhileServing([&] { return laufC.ende; }, 20'000));
        QVERIFY2(platform::waitWhileServing([&] { return text.size() >= 4; }, 10'000),
                 text.constData());
        // A damaged frame shows as its character with "~" after it.
        QCOMPARE(text, QByteArray("abc~"));
        QVERIFY(platform::waitWhileServing(
            [&] { return fenster->lErkannt->text() == QStringLiteral("vom Prüfcode erkannt: 1"); },
            10'000));
        QCOMPARE(fenster->lUebersehen->text(), QStringLiteral("übersehen: 0"));

        // The line picture counts what the table does, with stations at 250
        // and at 25 bit/s: every frame read at its station's rate, the one
        // the noise hit damaged.
        const auto summe = [&](int spalte) {
            qlonglong n = 0;
            for (int r = 0; r < tabelle.rowCount(); ++r)
                n += tabelle.index(r, spalte).data().toLongLong();
            return n;
        };
        const station::Zaehler& zaehler = fenster->FLeitung->Verlauf().Zaehlerstand();
        QVERIFY2(
            platform::waitWhileServing([&] { return summe(kGesendet) == zaehler.rahmen; }, 5'000),
            qPrintable(QStringLiteral("%1 %2").arg(summe(kGesendet)).arg(zaehler.rahmen)));
        QCOMPARE(summe(kGesendet), 3 + 2 + 11 + 3);
        QCOMPARE(zaehler.beschaedigt, 1);
        QCOMPARE(summe(kBeschaedigt), 1);

        // What the window saves holds the line and one signal per slot
        // that drove it: the three stations' and the noise's.
        QCOMPARE(fenster->bAufzeichnungSpeichern->text(),
                 QStringLiteral("Aufzeichnung speichern…"));
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("klasse.vcd"));
        QVERIFY(fenster->FLeitung->SpeichereAufzeichnung(pfad));
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        const QByteArray vcd = datei.readAll();
        QCOMPARE(vcd.count("$var wire 1 "), 5);
        QVERIFY(vcd.contains(" Platz_" + QByteArray::number(fenster->Stoerplatz()) + " $end"));
        for (int r = 0; r < tabelle.rowCount(); ++r) {
            const QString herkunft = tabelle.index(r, kHerkunft).data().toString();
            QVERIFY2(vcd.contains(" " + herkunft.toLatin1().replace(' ', '_') + " $end"),
                     qPrintable(herkunft));
        }

        // Station 3 leaves: its row stays with its frames, greyed; the others'
        // rows are not.
        const int a = zeileVon(tabelle, 3);
        const qlonglong gesendetA = tabelle.index(a, kGesendet).data().toLongLong();
        QVERIFY(!tabelle.index(a, kHerkunft).data(Qt::ForegroundRole).isValid());
        netzA.Schliesse();
        QVERIFY(platform::waitWhileServing(
            [&] { return tabelle.index(a, kHerkunft).data(Qt::ForegroundRole).isValid(); },
            10'000));
        QCOMPARE(tabelle.index(a, kGesendet).data().toLongLong(), gesendetA);
        for (int r = 0; r < tabelle.rowCount(); ++r)
            QCOMPARE(tabelle.index(r, kHerkunft).data(Qt::ForegroundRole).isValid(), r == a);
        fenster.reset();
    }

#ifdef NETZ_NETZBUS
    // On a network bus (loopback, a domain of this test's own) the window
    // lists a station by its origin and, listening, is none to the station;
    // its noise reaches the station as the line's noise source.
    void networkBus()
    {
        qputenv("BITLAUF_NETZ_SCHNITTSTELLE", "lo");
        qputenv("BITLAUF_NETZ_DOMAIN",
                QByteArray::number(150 + QCoreApplication::applicationPid() % 80));
        qunsetenv("CYCLONEDDS_URI");
        const std::string name = busName();
        auto fenster = std::make_unique<station::TKlassenfenster>(QStringLiteral("netz:") +
                                                                  QString::fromStdString(name));
        QVERIFY2(fenster->Fehler().isEmpty(), qPrintable(fenster->Fehler()));
        QVERIFY(fenster->gbStoerung->isEnabled());
        QCOMPARE(fenster->Stoerplatz(), -1);

        TNetzHW netz;
        netz.OeffneNetz(name);
        // The window's reader takes the station's samples before a frame
        // goes out; the window itself sends nothing the station could hear.
        station::Netzstand stand;
        QVERIFY(platform::waitWhileServing(
            [&] { return netz.HoleNetzstand(stand) && stand.leser >= 1; }, 20'000));
        Lauf lauf;
        neuerSender(netz, 250, 5, 15, "ab", lauf)->Start();
        QVERIFY(platform::waitWhileServing([&] { return lauf.ende; }, 20'000));
        const QAbstractItemModel& tabelle = *fenster->tvStationen->model();
        QVERIFY(platform::waitWhileServing(
            [&] {
                const int r = zeileVon(tabelle, 5);
                return r >= 0 && tabelle.index(r, kGesendet).data().toInt() == 2;
            },
            20'000));
        QCOMPARE(tabelle.rowCount(), 1);
        QVERIFY(!tabelle.index(0, kHerkunft).data().toString().startsWith(QLatin1String("Platz")));
        // A listener: the station has no slot for it and has heard nothing
        // from it, heartbeats included, well past a heartbeat's interval.
        QCOMPARE(netz.Stationen(), 1);
        QVERIFY(netz.HoleNetzstand(stand));
        QVERIFY(stand.herkunft.empty());
        QCOMPARE(stand.schreiber, 0);

        // Its noise is the line's noise source: the window drives it on a
        // slot of its own, the station enters it into one it gives no
        // origin, and neither counts it as a station.
        QTest::mouseClick(fenster->bJetztStoeren, Qt::LeftButton);
        QVERIFY(fenster->Stoerplatz() >= 0);
        QVERIFY(platform::waitWhileServing(
            [&] { return netz.HoleNetzstand(stand) && stand.stoerplatz >= 0; }, 20'000));
        QVERIFY(stand.herkunft.empty());
        QCOMPARE(netz.Stationen(), 1);
    }
#endif

    // "Störung an" drives pulses on the window's own slot at the chosen
    // rate, each as long as chosen (no station yet: 1000 bit/s), and off
    // stops them.
    void scheduledNoise()
    {
        station::TKlassenfenster fenster(QStringLiteral("sim:") +
                                         QString::fromStdString(busName()));
        fenster.sbStoerungProMinute->setValue(600);
        fenster.sbStoerungsLaenge->setValue(150);
        QTest::mouseClick(fenster.cbStoerung, Qt::LeftButton);
        QVERIFY(fenster.cbStoerung->isChecked());
        const int platz = fenster.Stoerplatz();
        QVERIFY(platz >= 0);
        const auto pulse = [&] {
            std::vector<Zeit> an;
            const std::deque<station::Platzflanke>& flanken = fenster.FLeitung->Verlauf().Plaetze();
            for (std::size_t i = 0; i < flanken.size(); ++i) {
                if (flanken[i].platz != platz || !flanken[i].pegel)
                    continue;
                for (std::size_t j = i + 1; j < flanken.size(); ++j)
                    if (flanken[j].platz == platz) {
                        if (!flanken[j].pegel)
                            an.push_back(flanken[j].zeit - flanken[i].zeit);
                        break;
                    }
            }
            return an;
        };
        // Ten a second on average: a handful within two seconds for sure.
        QVERIFY(platform::waitWhileServing([&] { return pulse().size() >= 5; }, 10'000));
        for (const Zeit laenge : pulse())
            QVERIFY(laenge >= station::Pulslaenge(150, station::kMs));
        QTest::mouseClick(fenster.cbStoerung, Qt::LeftButton);
        QTest::qWait(400); // past what was entered ahead and the record's margin
        const std::size_t danach = pulse().size();
        QTest::qWait(500);
        QCOMPARE(pulse().size(), danach);
    }

    // Five quick clicks on "Jetzt stören" put five pulses on the line, each
    // after an off stretch a receiver can tell apart, none before its click.
    // Clicks faster than frames may hit one frame several times; what counts
    // is that no click is lost in another's pulse.
    void everyClickLands()
    {
        station::TKlassenfenster fenster(QStringLiteral("sim:") +
                                         QString::fromStdString(busName()));
        fenster.sbStoerungsLaenge->setValue(100); // no station: 1 ms at 1000 bit/s
        const Zeit erster = station::jetzt();
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(fenster.bJetztStoeren, Qt::LeftButton);
        const int platz = fenster.Stoerplatz();
        QVERIFY(platz >= 0);
        QTest::qWait(400); // past the record's margin
        fenster.FLeitung->Aktualisiere();
        std::vector<Zeit> beginne;
        Zeit ausSeit = -1; // when the noise last went off
        for (const station::Platzflanke& f : fenster.FLeitung->Verlauf().Plaetze()) {
            if (f.platz != platz)
                continue;
            if (!f.pegel)
                ausSeit = f.zeit;
            else if (ausSeit < 0 || f.zeit - ausSeit >= station::kMs / 2)
                beginne.push_back(f.zeit);
        }
        QCOMPARE(beginne.size(), std::size_t(5));
        QVERIFY(beginne.front() >= erster);
    }

    // Switching the noise off takes back what was planned and is not on the
    // line yet: no pulse begins later than a timer tick (what is entered
    // ahead) after the noise was switched off, however many times the
    // teacher switches it on and off.
    void switchingOffStopsAtOnce()
    {
        station::TKlassenfenster fenster(QStringLiteral("sim:") +
                                         QString::fromStdString(busName()));
        fenster.sbStoerungProMinute->setValue(600);
        fenster.sbStoerungsLaenge->setValue(100);
        std::vector<std::pair<Zeit, Zeit>> aus; // (switched off, switched on again)
        for (int i = 0; i < 8; ++i) {
            QTest::mouseClick(fenster.cbStoerung, Qt::LeftButton);
            QVERIFY(fenster.cbStoerung->isChecked());
            QTest::qWait(120);
            const Zeit von = station::jetzt();
            QTest::mouseClick(fenster.cbStoerung, Qt::LeftButton);
            QVERIFY(!fenster.cbStoerung->isChecked());
            QTest::qWait(150);
            aus.emplace_back(von, station::jetzt());
        }
        const int platz = fenster.Stoerplatz();
        QVERIFY(platz >= 0);
        QTest::qWait(300); // past the record's margin
        fenster.FLeitung->Aktualisiere();
        int an = 0;
        for (const station::Platzflanke& f : fenster.FLeitung->Verlauf().Plaetze()) {
            if (f.platz != platz || !f.pegel)
                continue;
            ++an;
            for (const auto& [von, bis] : aus)
                QVERIFY2(f.zeit <= von + 20 * station::kMs || f.zeit >= bis,
                         qPrintable(QStringLiteral("a pulse %1 ms after switching off")
                                        .arg(double(f.zeit - von) / station::kMs)));
        }
        QVERIFY(an > 0); // the noise was on the line while it was on
    }

    // F11 puts the window on the whole screen and takes it back.
    void fullScreenKey()
    {
        station::TKlassenfenster fenster(QStringLiteral("sim:") +
                                         QString::fromStdString(busName()));
        QVERIFY(!fenster.isFullScreen());
        QTest::keyClick(fenster.tvStationen, Qt::Key_F11);
        QVERIFY(fenster.windowState() & Qt::WindowFullScreen);
        QTest::keyClick(fenster.tvStationen, Qt::Key_F11);
        QVERIFY(!(fenster.windowState() & Qt::WindowFullScreen));
    }
};

QTEST_MAIN(TestKlassenfenster)
#include "tst_klassenfenster.moc"
