// The line window and its history over a source that the test plays: the
// frame list, the counters, what the history keeps, zooming and pausing, and
// the saved picture.
#include "linienbau.h"
#include "quelle.h"
#include "uAusschnitt.h"
#include "uLeitungsbild.h"
#include "uVcd.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#if __has_include(<QSvgRenderer>)
#include <QSvgRenderer>
#define NETZ_SVG 1
#else
#define NETZ_SVG 0
#endif
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>
#include <string_view>

using namespace linienbau;
using station::TLeitungsbild;
using station::TLeitungsverlauf;

namespace {

constexpr Zeit T = kMs;
constexpr Zeit kSekunde = TLeitungsverlauf::kSekunde;

// A window over a source of its own; the test keeps a hand on the source.
struct Fenster
{
    TestQuelle* quelle;
    std::unique_ptr<TLeitungsbild> bild;

    Fenster()
    {
        auto q = std::make_unique<TestQuelle>();
        quelle = q.get();
        bild = std::make_unique<TLeitungsbild>(std::move(q));
        bild->pbDiagramm->resize(800, 160);
    }

    // Lets the clock run to bis in steps, the window taking in what is new each time.
    void laufe(Zeit bis, Zeit schritt = 33 * kMs)
    {
        while (quelle->jetzt < bis) {
            quelle->jetzt = std::min(bis, quelle->jetzt + schritt);
            bild->Aktualisiere();
        }
    }

    QStringList zeile(int row) const
    {
        const QAbstractItemModel* m = bild->lvRahmen->model();
        QStringList texte;
        for (int c = 0; c < m->columnCount(); ++c)
            texte.append(m->index(row, c).data().toString());
        return texte;
    }
};

// Station 5 sends "Hi!x" behind a preamble: "H" and "i" to 3, "!" to 7, "x"
// to 15 with its first data bit held on by noise.
std::vector<Flanke> textVonStation5(Zeit beginn = 100 * T)
{
    return Linie()
        .sender(beginn, T,
                folge({vorspann(), rahmen(3, 5, 'H'), rahmen(3, 5, 'i'), rahmen(7, 5, '!'),
                       rahmen(15, 5, 'x')}))
        .an(beginn + (41 + 3 * 24 + 9) * T, beginn + (41 + 3 * 24 + 10) * T)
        .flanken();
}

// Pixels in the colour of the data fields in the picture as the window saves
// it: none where it shows no frame.
int datenPixel(const TLeitungsbild& bild)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("bild.png"));
    if (!dir.isValid() || !bild.SpeichereBild(png))
        return -1;
    const QImage image(png);
    int daten = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            daten += image.pixelColor(x, y) == QColor(242, 142, 43) ? 1 : 0;
    return daten;
}

} // namespace

class TestLeitungsbild : public QObject
{
    Q_OBJECT
private slots:
    // One row per frame, newest last, read as the record grows; "alle
    // Pakete" makes every correct frame one for this station.
    void frameList_data()
    {
        QTest::addColumn<bool>("alle");
        QTest::addColumn<QList<QStringList>>("zeilen");
        QTest::addColumn<QString>("fuerDieseStation");
        const QString nein = QStringLiteral("nein");
        const QString ja = QStringLiteral("ja");
        auto zeilen = [](const QString& praeambel, const QString& ausruf) {
            return QList<QStringList>{
                {"0", "0", "NUL (0x00)", "0000", "Präambel", praeambel},
                {"3", "5", "H (0x48)", "1100", "richtig", "ja"},
                {"3", "5", "i (0x69)", "0101", "richtig", "ja"},
                {"7", "5", "! (0x21)", "0001", "richtig", ausruf},
                {"15", "5", "ø (0xF8)", "1000", "beschädigt (~)", "–"},
            };
        };
        QTest::newRow("own address 3") << false << zeilen(nein, nein) << "für diese Station: 2";
        QTest::newRow("alle Pakete") << true << zeilen(ja, ja) << "für diese Station: 3";
    }

    void frameList()
    {
        QFETCH(bool, alle);
        QFETCH(QList<QStringList>, zeilen);
        QFETCH(QString, fuerDieseStation);
        Fenster f;
        f.quelle->linie = textVonStation5();
        f.quelle->einstellung.alle = alle;
        f.quelle->verzug = 30 * kMs;
        f.laufe(400 * T);

        QCOMPARE(f.bild->lvRahmen->model()->rowCount(), zeilen.size());
        const QRegularExpression uhrzeit(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
        for (int i = 0; i < zeilen.size(); ++i) {
            QStringList zeile = f.zeile(i);
            QVERIFY2(uhrzeit.match(zeile.takeFirst()).hasMatch(),
                     qPrintable(f.zeile(i).join(u'|')));
            QCOMPARE(zeile, zeilen[i]);
        }
        QCOMPARE(f.bild->lRahmen->text(), QStringLiteral("Rahmen: 4"));
        QCOMPARE(f.bild->lFuerDieseStation->text(), fuerDieseStation);
        QCOMPARE(f.bild->lBeschaedigt->text(), QStringLiteral("beschädigt: 1"));
        QCOMPARE(f.bild->lKollisionen->text(), QStringLiteral("Kollisionen: 0"));
    }

    // On a network bus the list names where each frame's senders are, as
    // far as the bus knows (its own station it may leave unnamed), and the
    // counters show what the bus dropped, by reason in the tooltip. A line
    // that is no network bus has neither.
    void networkBusNamesOriginsAndCountsDrops()
    {
        Fenster f;
        const QString pc7 = QStringLiteral("raum12-pc07 (10.0.12.107)");
        const QString pc3 = QStringLiteral("raum12-pc03 (10.0.12.103)");
        station::Netzstand netz;
        netz.herkunft = {{2, pc7.toStdString()}, {5, pc3.toStdString()}};
        netz.verworfen[static_cast<std::size_t>(station::Netzfehler::Zeit)] = 2;
        netz.verworfen[static_cast<std::size_t>(station::Netzfehler::Flut)] = 1;
        f.quelle->netz = netz;
        // Slot 0 (this station) and slot 2 one after the other, then slots
        // 2 and 5 at once.
        const std::vector<std::pair<int, std::vector<bool>>> sender = {
            {0, rahmen(3, 1, 'A')},
            {2, folge({std::vector<bool>(30, false), rahmen(3, 2, 'B')})},
            {2, folge({std::vector<bool>(60, false), rahmen(3, 2, 'C')})},
            {5, folge({std::vector<bool>(60, false), rahmen(3, 5, 'D')})}};
        Linie linie;
        for (const auto& [platz, takte] : sender) {
            linie.sender(100 * T, T, takte);
            for (const Flanke& fl : Linie().sender(100 * T, T, takte).flanken())
                f.quelle->plaetze.push_back({fl.zeit, platz, fl.pegel});
        }
        std::stable_sort(f.quelle->plaetze.begin(), f.quelle->plaetze.end(),
                         [](const auto& a, const auto& b) { return a.zeit < b.zeit; });
        f.quelle->linie = linie.flanken();
        f.laufe(300 * T);

        const QAbstractItemModel* m = f.bild->lvRahmen->model();
        QCOMPARE(m->columnCount(), 8);
        QCOMPARE(m->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Herkunft"));
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(f.zeile(0).mid(1, 3), (QStringList{"3", "1", "A (0x41)"}));
        QCOMPARE(f.zeile(0).last(), QString());
        QCOMPARE(f.zeile(1).mid(1, 3), (QStringList{"3", "2", "B (0x42)"}));
        QCOMPARE(f.zeile(1).last(), pc7);
        QCOMPARE(f.zeile(2).last(), pc7 + QStringLiteral(", ") + pc3);

        QVERIFY(f.bild->lVerworfen->isVisibleTo(f.bild.get()));
        QCOMPARE(f.bild->lVerworfen->text(), QStringLiteral("vom Netz verworfen: 3"));
        QVERIFY(f.bild->lVerworfen->toolTip().contains(QStringLiteral("unmögliche Zeiten: 2")));
        QVERIFY(f.bild->lVerworfen->toolTip().contains(QStringLiteral("Flut")));

        // The port changed to a line that is no network bus.
        f.quelle->netz.reset();
        f.laufe(350 * T);
        QCOMPARE(m->columnCount(), 7);
        QVERIFY(!f.bild->lVerworfen->isVisibleTo(f.bild.get()));
    }

    void collisionsAreCounted()
    {
        Fenster f;
        for (int i = 0; i < 3; ++i)
            f.quelle->kollisionen.push_back({(50 + i) * T, T, true});
        f.laufe(100 * T);
        QCOMPARE(f.bild->lKollisionen->text(), QStringLiteral("Kollisionen: 3"));
        QCOMPARE(f.bild->Verlauf().Kollisionen().size(), std::size_t(3));
        f.quelle->kollisionen.push_back({120 * T, T, false});
        f.laufe(200 * T);
        QCOMPARE(f.bild->lKollisionen->text(), QStringLiteral("Kollisionen: 4"));
    }

    // Without a record (a serial port) the frames are the receiver's own
    // reads, and the picture knows no level beyond them.
    void withoutARecordTheReceiversReadsAreTheFrames()
    {
        Fenster f;
        f.quelle->mitAufzeichnung = false;
        f.quelle->linie =
            Linie().sender(10 * T, T, folge({rahmen(3, 5, 'O'), rahmen(9, 5, 'K')})).flanken();
        f.quelle->lesungen = {f.quelle->lies(10 * T), f.quelle->lies(34 * T)};
        f.laufe(100 * T);
        QCOMPARE(f.bild->lvRahmen->model()->rowCount(), 2);
        QCOMPARE(f.zeile(0).mid(1, 3), (QStringList{"3", "5", "O (0x4F)"}));
        QCOMPARE(f.zeile(1).mid(1, 3), (QStringList{"9", "5", "K (0x4B)"}));
        QCOMPARE(f.zeile(1).last(), QStringLiteral("nein"));
        const TLeitungsverlauf& v = f.bild->Verlauf();
        QVERIFY(!v.HatAufzeichnung());
        QVERIFY(v.Abdeckung().empty());
        QVERIFY(!v.Rahmen().front().ausAufzeichnung);
    }

    // Fetched again after a pause longer than a bus's record is sure to
    // hold, the record begins anew from what it still holds: the stretch
    // between is not drawn as if it were known.
    void aLongPauseStartsTheRecordAnew()
    {
        Fenster f;
        f.quelle->linie = Linie().sender(10 * kSekunde, T, rahmen(3, 5, 'A')).flanken();
        f.laufe(1 * kSekunde);
        f.quelle->jetzt = 11 * kSekunde;
        f.bild->Aktualisiere();
        const auto& abdeckung = f.bild->Verlauf().Abdeckung();
        QCOMPARE(abdeckung.size(), std::size_t(2));
        QCOMPARE(abdeckung[0].bis, 1 * kSekunde);
        QCOMPARE(abdeckung[1].von, 11 * kSekunde - TLeitungsverlauf::kErsterBlick);
        QCOMPARE(f.bild->lvRahmen->model()->rowCount(), 1);
    }

    // A window opened while the line has long been on draws it on from the
    // record's first instant, as the record gives it.
    void pictureStartsAtTheLevelTheRecordGives()
    {
        Fenster f;
        f.quelle->linie = {{1 * kSekunde, true}};
        f.quelle->jetzt = 20 * kSekunde;
        f.bild->Aktualisiere();
        const TLeitungsverlauf& v = f.bild->Verlauf();
        QCOMPARE(v.Abdeckung().size(), std::size_t(1));
        QVERIFY(v.PegelBei(v.Abdeckung().front().von));
        QVERIFY(v.PegelBei(v.Horizont()));
    }

    // A window opened while a text runs takes the record from a point inside
    // it: that text's frames are not read out of step as damaged ones, the
    // next text is read whole.
    void aRecordBegunInsideATextReadsFromItsNextPause()
    {
        Fenster f;
        const Zeit oeffnen = TLeitungsverlauf::kErsterBlick + 1 * kSekunde;
        std::vector<std::vector<bool>> lang{vorspann()};
        for (const char c : std::string_view("Bitlauf zeigt die Leitung. Bitlauf zeigt sie."))
            lang.push_back(rahmen(3, 5, static_cast<unsigned char>(c)));
        std::vector<bool> erster;
        for (const auto& teil : lang)
            erster.insert(erster.end(), teil.begin(), teil.end());
        f.quelle->linie = Linie()
                              .sender(oeffnen - TLeitungsverlauf::kErsterBlick - 500 * T, T, erster)
                              .sender(oeffnen, T, folge({vorspann(), rahmen(3, 5, 'O')}))
                              .flanken();
        f.quelle->jetzt = oeffnen - 100 * T;
        f.laufe(oeffnen + 200 * T);
        QCOMPARE(f.bild->lBeschaedigt->text(), QStringLiteral("beschädigt: 0"));
        QCOMPARE(f.bild->lRahmen->text(), QStringLiteral("Rahmen: 1"));
        QCOMPARE(f.zeile(f.bild->lvRahmen->model()->rowCount() - 1).mid(1, 3),
                 (QStringList{"3", "5", "O (0x4F)"}));
    }

    // However long it runs, the history keeps its span of time and no more,
    // and the counters count everything.
    void historyStaysBounded()
    {
        Fenster f;
        const Zeit dauer = 200 * TLeitungsverlauf::kSekunde;
        Linie linie;
        std::int64_t gesendet = 0;
        // After a pause, so that the picture is in step from its first frame.
        const Zeit beginn = 30 * T;
        for (Zeit t = beginn; t + 24 * T < dauer; t += 24 * T, ++gesendet)
            linie.sender(t, T, rahmen(3, 5, 'a' + static_cast<int>(gesendet % 26)));
        f.quelle->linie = linie.flanken();
        for (std::int64_t i = 0; i < gesendet; i += 10) {
            f.quelle->lesungen.push_back(f.quelle->lies(beginn + i * 24 * T));
            f.quelle->kollisionen.push_back({beginn + i * 24 * T + 5 * T, T, true});
        }
        f.laufe(dauer, 100 * kMs);

        const TLeitungsverlauf& v = f.bild->Verlauf();
        const Zeit aeltestes = v.Horizont() - TLeitungsverlauf::kAufbewahrung;
        QVERIFY(v.Flanken()[1].zeit > aeltestes);
        QVERIFY(v.Rahmen().front().rahmen.start >= aeltestes);
        QVERIFY(v.Lesungen().front().start >= aeltestes);
        QVERIFY(v.Kollisionen().front().zeit >= aeltestes);
        QVERIFY(v.Rahmen().size() <= std::size_t(TLeitungsverlauf::kAufbewahrung / (24 * T) + 1));
        QCOMPARE(f.bild->lvRahmen->model()->rowCount(), static_cast<int>(v.Rahmen().size()));
        QCOMPARE(v.Zaehlerstand().rahmen, gesendet);
        QCOMPARE(v.Zaehlerstand().fuerDieseStation, gesendet);
        QCOMPARE(v.Zaehlerstand().kollisionen, (gesendet + 9) / 10);
    }

    void zoom_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<double>("faktor");
        QTest::addColumn<Zeit>("rechts");
        QTest::addColumn<Zeit>("spanne");
        // From 1000 to 2000 ms shown, anchored at 1500 ms, within 4 ms to 60 s.
        QTest::newRow("in about the anchor") << false << 0.5 << 1750 * kMs << 500 * kMs;
        QTest::newRow("out about the anchor") << false << 2.0 << 2500 * kMs << 2000 * kMs;
        QTest::newRow("live keeps its right edge") << true << 0.5 << 2000 * kMs << 500 * kMs;
        QTest::newRow("no closer than a few bits") << false << 1e-6 << 1502 * kMs << 4 * kMs;
        QTest::newRow("no wider than what is kept") << true << 1e6 << 2000 * kMs << 60'000 * kMs;
    }

    void zoom()
    {
        QFETCH(bool, live);
        QFETCH(double, faktor);
        QFETCH(Zeit, rechts);
        QFETCH(Zeit, spanne);
        station::Ausschnitt a{2000 * kMs, 1000 * kMs, live};
        station::Zoome(a, faktor, 1500 * kMs, 4 * kMs, 60'000 * kMs);
        QCOMPARE(a.rechts, rechts);
        QCOMPARE(a.spanne, spanne);
    }

    // Following the present: the right edge lags the clock as the record's
    // horizon does; a growing lag is taken at once, a shrinking one eased.
    void followThePresent_data()
    {
        QTest::addColumn<bool>("mitAufzeichnung");
        QTest::addColumn<Zeit>("horizont");
        QTest::addColumn<Zeit>("verzugBisher");
        QTest::addColumn<Zeit>("verzug");
        QTest::addColumn<Zeit>("rechts");
        // The clock at 1000 ms.
        QTest::newRow("horizon at the clock")
            << true << 1000 * kMs << Zeit{0} << Zeit{0} << 1000 * kMs;
        QTest::newRow("a growing lag at once")
            << true << 900 * kMs << 30 * kMs << 100 * kMs << 900 * kMs;
        QTest::newRow("a shrinking lag by a sixteenth")
            << true << 1000 * kMs << 160 * kMs << 150 * kMs << 850 * kMs;
        QTest::newRow("a horizon past the clock is no lag")
            << true << 1100 * kMs << Zeit{0} << Zeit{0} << 1000 * kMs;
        QTest::newRow("no record, no lag of its own")
            << false << Zeit{0} << 160 * kMs << 150 * kMs << 850 * kMs;
    }

    void followThePresent()
    {
        QFETCH(bool, mitAufzeichnung);
        QFETCH(Zeit, horizont);
        QFETCH(Zeit, verzugBisher);
        QFETCH(Zeit, verzug);
        QFETCH(Zeit, rechts);
        const station::Gegenwart g =
            station::FolgeGegenwart(1000 * kMs, horizont, mitAufzeichnung, verzugBisher);
        QCOMPARE(g.verzug, verzug);
        QCOMPARE(g.rechts, rechts);
    }

    // The scroll bar over the time kept, in ms from its oldest instant; its
    // value is the left edge, and a value gives back the right edge.
    void scrollBar_data()
    {
        QTest::addColumn<Zeit>("horizont");
        QTest::addColumn<Zeit>("rechts");
        QTest::addColumn<Zeit>("spanne");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("seite");
        QTest::addColumn<int>("schritt");
        QTest::addColumn<int>("wert");
        QTest::addColumn<Zeit>("zurueck");
        // Kept from 1 s on.
        QTest::newRow("the present at the end") << 11 * kSekunde << 11 * kSekunde << 2 * kSekunde
                                                << 8000 << 2000 << 200 << 8000 << 11 * kSekunde;
        QTest::newRow("paused further back") << 11 * kSekunde << 6 * kSekunde << 2 * kSekunde
                                             << 8000 << 2000 << 200 << 3000 << 6 * kSekunde;
        QTest::newRow("a right edge past the horizon")
            << 6 * kSekunde << 7 * kSekunde << 2 * kSekunde << 4000 << 2000 << 200 << 4000
            << 7 * kSekunde;
        QTest::newRow("less kept than shown") << 2 * kSekunde << 2 * kSekunde << 2 * kSekunde << 0
                                              << 2000 << 200 << 0 << 3 * kSekunde;
        QTest::newRow("a span below a millisecond")
            << 2 * kSekunde << 2 * kSekunde << kMs / 2 << 999 << 1 << 1 << 999
            << kSekunde + 999 * kMs + kMs / 2;
    }

    void scrollBar()
    {
        QFETCH(Zeit, horizont);
        QFETCH(Zeit, rechts);
        QFETCH(Zeit, spanne);
        const station::Ausschnitt a{rechts, spanne, false};
        const station::Rollbalken r = station::Rollbereich(a, kSekunde, horizont);
        QTEST(r.maximum, "maximum");
        QTEST(r.seite, "seite");
        QTEST(r.schritt, "schritt");
        QTEST(r.wert, "wert");
        QTEST(station::RechtsBeiRollwert(r.wert, kSekunde, spanne), "zurueck");
    }

    // Paused, the stretch shown stays while the list goes on; going on, it
    // returns to the present.
    void pauseHoldsThePicture()
    {
        Fenster f;
        f.quelle->linie = textVonStation5();
        f.laufe(150 * T);
        QVERIFY(f.bild->Sicht().live);
        f.bild->bAnhalten->click();
        QVERIFY(!f.bild->Sicht().live);
        QCOMPARE(f.bild->bAnhalten->text(), QStringLiteral("Weiter"));
        const Zeit rechts = f.bild->Sicht().rechts;
        f.laufe(400 * T);
        QCOMPARE(f.bild->Sicht().rechts, rechts);
        QCOMPARE(f.bild->lvRahmen->model()->rowCount(), 5);
        f.bild->bAnhalten->click();
        QVERIFY(f.bild->Sicht().live);
        QCOMPARE(f.bild->bAnhalten->text(), QStringLiteral("Anhalten"));
        QCOMPARE(f.bild->Sicht().rechts, 400 * T);
    }

    // A still of the history is what it was when taken, levels, frames,
    // reads and collisions, while the history goes on and forgets it; taken
    // again within the same pause it stays the first, so a pause holds one
    // copy however long it lasts. Let go, the history itself shows again.
    void aStillHoldsTheHistoryAsItWas()
    {
        TestQuelle quelle;
        quelle.linie = textVonStation5(2 * kSekunde);
        quelle.lesungen = {quelle.lies(2 * kSekunde + 41 * T)};
        quelle.kollisionen = {{2 * kSekunde + 50 * T, T, true}};
        TLeitungsverlauf verlauf(quelle);
        station::TStandbild standbild(verlauf);
        const auto laufe = [&](Zeit bis) {
            for (; quelle.jetzt < bis; quelle.jetzt += 500 * kMs)
                verlauf.Aktualisiere();
        };
        laufe(3 * kSekunde);
        standbild.Folge(true);
        const TLeitungsverlauf& still = standbild.Gezeigt();
        QVERIFY(&still != &verlauf);

        laufe(3 * kSekunde + 2 * TLeitungsverlauf::kAufbewahrung);
        standbild.Folge(true);
        QCOMPARE(&standbild.Gezeigt(), &still);
        QVERIFY(verlauf.Rahmen().empty());
        QVERIFY(verlauf.Anfang() > 3 * kSekunde);
        QCOMPARE(still.Horizont(), verlauf.Horizont() - 2 * TLeitungsverlauf::kAufbewahrung);
        QCOMPARE(still.Rahmen().size(), std::size_t(5));
        QCOMPARE(still.Rahmen()[1].rahmen.daten, std::uint8_t('H'));
        QCOMPARE(still.Lesungen().size(), std::size_t(1));
        QCOMPARE(still.Kollisionen().size(), std::size_t(1));
        QCOMPARE(still.Zaehlerstand().rahmen, 4);
        QCOMPARE(still.Abdeckung().front().bis, still.Horizont());
        // The start bit of "H", after the preamble.
        QVERIFY(still.PegelBei(2 * kSekunde + 41 * T + T / 2));
        QVERIFY(!still.PegelBei(2 * kSekunde + 41 * T - T / 2));

        standbild.Folge(false);
        QCOMPARE(&standbild.Gezeigt(), &verlauf);
    }

    // Paused by "Anhalten", by the scroll bar or by dragging the picture,
    // the window holds what it showed while the record runs on for twice
    // the span it keeps: the picture with its frames, the scroll bar's
    // range and place, and the stretch "Aufzeichnung speichern" writes. The
    // list and the counters go on with the record. "Weiter" brings back the
    // present, and the picture follows it again.
    void pauseHoldsPastTheSpanKept_data()
    {
        QTest::addColumn<QString>("wie");
        QTest::newRow("Anhalten") << "Anhalten";
        QTest::newRow("scroll bar") << "Rollbalken";
        QTest::newRow("dragged") << "Ziehen";
    }

    void pauseHoldsPastTheSpanKept()
    {
        QFETCH(QString, wie);
        Fenster f;
        const Zeit pause = 3 * kSekunde;
        const Zeit ende = pause + 2 * TLeitungsverlauf::kAufbewahrung;
        f.quelle->linie = textVonStation5(2 * kSekunde);
        const std::vector<Flanke> spaeter = textVonStation5(ende - 1 * kSekunde);
        f.quelle->linie.insert(f.quelle->linie.end(), spaeter.begin(), spaeter.end());
        f.laufe(pause);
        QVERIFY(datenPixel(*f.bild) > 100);

        if (wie == QLatin1String("Anhalten")) {
            f.bild->bAnhalten->click();
        } else if (wie == QLatin1String("Rollbalken")) {
            f.bild->sbZeit->setValue(f.bild->sbZeit->value() - 200);
        } else {
            QWidget* d = f.bild->pbDiagramm;
            QTest::mousePress(d, Qt::LeftButton, {}, QPoint(400, 80));
            QMouseEvent ziehen(QEvent::MouseMove, QPointF(440, 80),
                               d->mapToGlobal(QPointF(440, 80)), Qt::NoButton, Qt::LeftButton,
                               Qt::NoModifier);
            QApplication::sendEvent(d, &ziehen);
        }
        QVERIFY(!f.bild->Sicht().live);
        QCOMPARE(f.bild->bAnhalten->text(), QStringLiteral("Weiter"));
        const Zeit rechts = f.bild->Sicht().rechts;
        const int maximum = f.bild->sbZeit->maximum();
        const int wert = f.bild->sbZeit->value();
        const int pixel = datenPixel(*f.bild);
        QVERIFY(pixel > 100);

        f.laufe(ende, 500 * kMs);
        QCOMPARE(f.bild->Sicht().rechts, rechts);
        QCOMPARE(f.bild->sbZeit->maximum(), maximum);
        QCOMPARE(f.bild->sbZeit->value(), wert);
        QCOMPARE(datenPixel(*f.bild), pixel);
        QCOMPARE(f.bild->Gezeigt().Rahmen().size(), std::size_t(5));
        // The record has forgotten the paused stretch; list and counters
        // show the later text.
        QVERIFY(f.bild->Verlauf().Anfang() > pause);
        QCOMPARE(f.bild->lvRahmen->model()->rowCount(), 5);
        QCOMPARE(f.bild->lRahmen->text(), QStringLiteral("Rahmen: 8"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString vcd = dir.filePath(QStringLiteral("pause.vcd"));
        QVERIFY(f.bild->SpeichereAufzeichnung(vcd));
        const station::Aufnahme gespeichert = station::LiesVcdDatei(vcd);
        QCOMPARE(gespeichert.bis - gespeichert.von, f.bild->Sicht().spanne);
        QVERIFY(gespeichert.leitung.size() > 20);

        // Moved within the pause, the picture still reads what it held.
        f.bild->sbZeit->setValue(wert - 100);
        QVERIFY(qAbs(f.bild->Sicht().rechts - (rechts - 100 * kMs)) < kMs);
        QVERIFY(datenPixel(*f.bild) > 100);

        f.bild->bAnhalten->click();
        QVERIFY(f.bild->Sicht().live);
        QCOMPARE(f.bild->bAnhalten->text(), QStringLiteral("Anhalten"));
        QCOMPARE(&f.bild->Gezeigt(), &f.bild->Verlauf());
        QCOMPARE(f.bild->Sicht().rechts, ende);
        QCOMPARE(f.bild->sbZeit->value(), f.bild->sbZeit->maximum());
        QCOMPARE(
            f.bild->sbZeit->maximum(),
            static_cast<int>((TLeitungsverlauf::kAufbewahrung - f.bild->Sicht().spanne) / kMs));
        QVERIFY(datenPixel(*f.bild) > 100);
    }

    // "leitung" typed where "leitung.png" exists: the dialog asks before
    // replacing it, and gives the name with its suffix.
    void saveDialogAsksAboutTheRealFileName_data()
    {
        QTest::addColumn<bool>("ersetzen");
        QTest::newRow("kept") << false;
        QTest::newRow("replaced") << true;
    }
    void saveDialogAsksAboutTheRealFileName()
    {
        QFETCH(bool, ersetzen);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString vorhanden = dir.filePath(QStringLiteral("leitung.png"));
        QVERIFY(QFile(vorhanden).open(QIODevice::WriteOnly));
        const std::unique_ptr<QFileDialog> dialog = station::BildSpeicherDialog(nullptr);
        dialog->setDirectory(dir.path());
        dialog->selectFile(QStringLiteral("leitung"));
        dialog->open();
        QString frage;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                frage = box->text();
                box->button(ersetzen ? QMessageBox::Yes : QMessageBox::No)->click();
            }
        });
        // A press of "Speichern": the dialog's own accepting, which asks first.
        QMetaObject::invokeMethod(dialog.get(), "accept", Qt::DirectConnection);
        QVERIFY2(frage.contains(QStringLiteral("leitung.png")), qPrintable(frage));
        QCOMPARE(dialog->result(), ersetzen ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dialog->selectedFiles(), QStringList{vorhanden});
        dialog->close();
    }

    // The picture saved is the diagram as shown, frames and all.
    void savesThePicture()
    {
        Fenster f;
        f.quelle->linie = textVonStation5();
        f.quelle->kollisionen.push_back({200 * T, T, true});
        f.laufe(400 * T);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        const QString png = dir.filePath(QStringLiteral("leitung.png"));
        QVERIFY(f.bild->SpeichereBild(png));
        const QImage bild(png);
        QVERIFY(!bild.isNull());
        QCOMPARE(bild.size(), f.bild->pbDiagramm->size());
        // Pixels in the colours of the data fields and of a collision's mark.
        int daten = 0;
        int kollision = 0;
        for (int y = 0; y < bild.height(); ++y) {
            for (int x = 0; x < bild.width(); ++x) {
                daten += bild.pixelColor(x, y) == QColor(242, 142, 43) ? 1 : 0;
                kollision += bild.pixelColor(x, y) == QColor(220, 0, 0) ? 1 : 0;
            }
        }
        QVERIFY(daten > 100);
        QVERIFY(kollision > 10);

        const QString svg = dir.filePath(QStringLiteral("leitung.svg"));
#if NETZ_SVG
        QVERIFY(f.bild->SpeichereBild(svg));
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBox().size(), f.bild->pbDiagramm->size());
#else
        // Built without SVG: refused, and nothing half-written left behind.
        QVERIFY(!f.bild->SpeichereBild(svg));
        QVERIFY(!QFileInfo::exists(svg));
#endif

        QVERIFY(!f.bild->SpeichereBild(dir.filePath(QStringLiteral("fehlt/leitung.png"))));
    }

    // The picture drawn with the texts and the margin kept from the drawing
    // before is the one drawn afresh, as the frames, the stretch and the
    // lanes change; the frame list's cells copied from kept images are those
    // drawn afresh, a damaged frame in its colour too.
    void keptTextsAndCellsDrawTheSame()
    {
        Fenster f;
        // Two texts: rows that differ by their colour alone (a preamble's
        // grey "nein", a frame's black one).
        f.quelle->linie = textVonStation5();
        for (const Flanke& fl : textVonStation5(500 * T))
            f.quelle->linie.push_back(fl);
        station::Textvorrat vorrat;
        const QSize groesse(800, station::DiagrammHoehe(3));
        const auto bild = [&](const station::Ausschnitt& a,
                              const std::vector<station::Spur>& spuren, station::Textvorrat* v) {
            QImage b(groesse, QImage::Format_RGB32);
            QPainter p(&b);
            station::ZeichneLeitung(p, QRect(QPoint(0, 0), groesse), f.bild->Verlauf(), a, spuren,
                                    v);
            return b;
        };
        station::Ausschnitt a;
        std::vector<station::Spur> spuren{{5, QStringLiteral("pc-a (10.0.0.1)"), false}};
        struct Schritt
        {
            Zeit bis;
            Zeit spanne; // 300 T: the fields with their texts; 60 T: the bits as well
            QString name;
            bool stoerung;
        };
        for (const Schritt& s : {Schritt{250 * T, 300 * T, QStringLiteral("pc-a"), false},
                                 Schritt{400 * T, 300 * T, QStringLiteral("pc-b"), false},
                                 Schritt{400 * T, 60 * T, QStringLiteral("pc-b"), true}}) {
            f.laufe(s.bis);
            a.rechts = s.bis;
            a.spanne = s.spanne;
            spuren[0].name = s.name;
            if (s.stoerung)
                spuren.push_back({9, QStringLiteral("Störung"), true});
            for (int mal = 0; mal < 2; ++mal)
                QCOMPARE(bild(a, spuren, &vorrat), bild(a, spuren, nullptr));
        }

        f.laufe(900 * T);
        QTreeView& liste = *f.bild->lvRahmen;
        QCOMPARE(liste.model()->rowCount(), 10);
        const auto zeilen = [&] {
            QImage b(liste.size(), QImage::Format_RGB32);
            liste.render(&b);
            return b;
        };
        zeilen(); // lays the window out
        const QImage gemerkt = zeilen();
        QCOMPARE(zeilen(), gemerkt);
        QAbstractItemDelegate* eigen = liste.itemDelegate();
        QStyledItemDelegate frisch;
        liste.setItemDelegate(&frisch);
        const QImage neu = zeilen();
        liste.setItemDelegate(eigen);
        QCOMPARE(gemerkt, neu);
    }

    // A class's picture: a lane per slot under the line, saved with it, the
    // lanes' bars where the line shows the slot driving it, at the same x.
    void savesTheLanesWithThePicture()
    {
        Fenster f;
        // Slot 1 sends a text from 100 T on; slot 2, the noise, one pulse
        // at 1500 T while the line is otherwise off.
        const Linie sender = Linie().sender(100 * T, T, folge({vorspann(), rahmen(3, 5, 'H')}));
        const Linie puls = Linie().an(1500 * T, 1520 * T);
        for (const Flanke& fl : sender.flanken())
            f.quelle->plaetze.push_back({fl.zeit, 1, fl.pegel});
        for (const Flanke& fl : puls.flanken())
            f.quelle->plaetze.push_back({fl.zeit, 2, fl.pegel});
        std::sort(f.quelle->plaetze.begin(), f.quelle->plaetze.end(),
                  [](const auto& a, const auto& b) { return a.zeit < b.zeit; });
        f.quelle->linie = Linie()
                              .sender(100 * T, T, folge({vorspann(), rahmen(3, 5, 'H')}))
                              .an(1500 * T, 1520 * T)
                              .flanken();
        f.bild->SetzeSpuren(
            {{1, QStringLiteral("pc-a (10.0.0.1)"), false}, {2, QStringLiteral("Störung"), true}});
        f.laufe(1800 * T);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        const QString png = dir.filePath(QStringLiteral("klasse.png"));
        QVERIFY(f.bild->SpeichereBild(png));
        const QImage bild(png);
        // The widget is 160 high; the picture takes the lanes in whole.
        QCOMPARE(bild.size(), QSize(800, station::DiagrammHoehe(2)));
        // The first column at or right of x0 in row y in one of the colours.
        const auto erste = [&](int y, int x0, const QList<QColor>& farben) {
            for (int x = x0; x < bild.width(); ++x)
                if (farben.contains(bild.pixelColor(x, y)))
                    return x;
            return -1;
        };
        const QColor flaeche(200, 215, 240), kante(20, 40, 90); // the line on, its edges
        const QColor spur(78, 121, 167), stoerung(225, 87, 89);
        const int linie = 48;                                   // between the line's levels
        const int spurA = station::DiagrammHoehe() + 8;         // the first lane's middle
        const int spurStoerung = station::DiagrammHoehe() + 24; // the second's
        const int textLinie = erste(linie, 70, {flaeche, kante});
        const int textSpur = erste(spurA, 70, {spur});
        QVERIFY(textLinie > 70);
        QVERIFY2(std::abs(textLinie - textSpur) <= 2,
                 qPrintable(QStringLiteral("%1 %2").arg(textLinie).arg(textSpur)));
        const int stoerLinie = erste(linie, textLinie + 100, {flaeche, kante});
        const int stoerSpur = erste(spurStoerung, 70, {stoerung});
        QVERIFY(stoerLinie > textLinie + 100);
        QVERIFY2(std::abs(stoerLinie - stoerSpur) <= 2,
                 qPrintable(QStringLiteral("%1 %2").arg(stoerLinie).arg(stoerSpur)));
        // Each lane holds its own slot only.
        QCOMPARE(erste(spurA, stoerLinie - 3, {spur, stoerung}), -1);
        QCOMPARE(erste(spurStoerung, 70, {spur}), -1);

#if NETZ_SVG
        const QString svg = dir.filePath(QStringLiteral("klasse.svg"));
        QVERIFY(f.bild->SpeichereBild(svg));
        QFile datei(svg);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(datei.readAll());
        QVERIFY(text.contains(QStringLiteral("pc-a (10.0.0.1)")) ||
                text.contains(QStringLiteral("pc-a")));
        QVERIFY(text.contains(QStringLiteral("Störung")) ||
                text.contains(QStringLiteral("St&#xf6;rung")) ||
                text.contains(QStringLiteral("St&#246;rung")));
#endif
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestLeitungsbild test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_leitungsbild.moc"
