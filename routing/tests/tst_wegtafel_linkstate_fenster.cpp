// The link-state window through its controls: opened from the main window,
// its steps on the main window's links, the tree in its picture, back and
// forward, the comparison, and scenarios that carry its state.

#include "fenster.h"
#include "uLinkStateFenster.h"
#include "uNetzbild.h"
#include "uSzenario.h"
#include "uWegtafel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kZaehlen = QStringLiteral(WEGTAFEL_BEISPIELE "/zaehlen-bis-unendlich.txt");

QString Text(const platform::TMemo* memo)
{
    return platform::fromAnsi(memo->Text());
}

} // namespace

class TestLinkStateFenster : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> FFenster;
    QStringList FMeldungen;

    TLinkStateFenster& Oeffnen(TForm1& w)
    {
        QTest::keyClick(w.mRouten, Qt::Key_L, Qt::ControlModifier);
        if (!w.FLinkStateFenster || !w.FLinkStateFenster->isVisible())
            qFatal("Ctrl+L opened no link-state window");
        return *w.FLinkStateFenster;
    }

private slots:
    void initTestCase() { RichteProgrammEin(); }

    void init() { FangeMeldungen(FMeldungen); }

    void cleanup() { RaeumeAuf(FFenster); }

    void oeffnenMitKnopfUndTaste()
    {
        TForm1& w = ZeigeFenster(FFenster);
        QCOMPARE(w.bLinkState->text(), QStringLiteral("Link State…"));
        // In the free room under "Vor", clear of the tables and the switch.
        const QRect knopf = w.bLinkState->geometry();
        for (const QWidget* anderer :
             {static_cast<QWidget*>(w.bVor), static_cast<QWidget*>(w.mRouten),
              static_cast<QWidget*>(w.cbSplitHorizon),
              static_cast<QWidget*>(w.FTitelRoutingTabelle),
              static_cast<QWidget*>(w.FRoutingTabelle['A'])})
            QVERIFY2(!knopf.intersects(anderer->geometry()), qPrintable(anderer->objectName()));
        w.bLinkState->click();
        QVERIFY(w.FLinkStateFenster);
        QCOMPARE(w.FLinkStateFenster->windowTitle(), QStringLiteral("Wegtafel – Link State"));
        w.FLinkStateFenster->close();
        TLinkStateFenster& ls = Oeffnen(w);
        QCOMPARE(&ls, w.FLinkStateFenster);
        // Seven databases and seven tables, empty before the first step.
        for (const TKnoten x : kAlleKnoten) {
            QVERIFY(
                ls.findChild<platform::TMemo*>(QStringLiteral("FLsdb[%1]").arg(QLatin1Char(x))));
            QVERIFY(Text(ls.FLsRouting[x]).isEmpty());
        }
    }

    void schritteWieEinRouter()
    {
        TForm1& w = ZeigeFenster(FFenster);
        w.mRouten->SetText("AB1\r\nBC1\r\n");
        TLinkStateFenster& ls = Oeffnen(w);

        ls.bLspErzeugen->click();
        QCOMPARE(Text(ls.FLsdb['A']), QStringLiteral("A 1 B1\r\n"));
        QCOMPARE(Text(ls.FLsdb['B']), QStringLiteral("B 1 A1 C1\r\n"));
        QVERIFY(Text(ls.FLsdb['D']).isEmpty());
        QCOMPARE(Marken(*ls.FLsdb['A']), QStringLiteral("0N"));

        // Mid-flood: one hop brings the neighbours' LSPs, not yet C's to A.
        ls.bLspFluten->click();
        QCOMPARE(Text(ls.FLsdb['A']), QStringLiteral("A 1 B1\r\nB 1 A1 C1\r\n"));
        QCOMPARE(Marken(*ls.FLsdb['A']), QStringLiteral("1N"));
        QVERIFY(ls.lLsMeldung->text().startsWith(QStringLiteral("4 LSPs verschickt: 4 neu")));
        ls.bLspFluten->click();
        QCOMPARE(Text(ls.FLsdb['A']), QStringLiteral("A 1 B1\r\nB 1 A1 C1\r\nC 1 B1\r\n"));
        QVERIFY(ls.lLsMeldung->text().contains(QStringLiteral("Die Flut ist fertig.")));

        // Dijkstra for A, one step at a time, its tree in the picture.
        QTest::keyClicks(ls.cbKnoten, QStringLiteral("A"));
        QCOMPARE(ls.Knoten(), 'A');
        ls.bDijkstra->click();
        QVERIFY2(
            ls.lDijkstra->text().contains(QStringLiteral("Permanent: A 0\nVorläufig: B 1 über B")),
            qPrintable(ls.lDijkstra->text()));
        ls.bDijkstra->click();
        QVERIFY(ls.lDijkstra->text().contains(QStringLiteral("Vorläufig: C 2 über B")));
        QCOMPARE(ls.pLsZeichnung->Baum(), (std::vector<std::pair<TKnoten, TKnoten>>{{'B', 'A'}}));

        // The table from the tree as far as it goes, then from the whole tree.
        ls.bLsRoutingTabelle->click();
        QCOMPARE(Text(ls.FLsRouting['A']), QStringLiteral("BB1\r\n"));
        QVERIFY(Text(ls.FLsRouting['B']).isEmpty());
        ls.bDijkstraGanz->click();
        QCOMPARE(ls.pLsZeichnung->Baum().size(), std::size_t{2});
        ls.bLsRoutingTabelle->click();
        QCOMPARE(Text(ls.FLsRouting['A']), QStringLiteral("BB1\r\nCB2\r\n"));
        QCOMPARE(Marken(*ls.FLsRouting['A']), QStringLiteral("1N"));
        QCOMPARE(Text(ls.FLsRouting['C']), QStringLiteral("AB2\r\nBB1\r\n"));

        // Another node chosen by a click in the picture shows its own tree.
        QTest::mouseClick(ls.pLsZeichnung, Qt::LeftButton, {},
                          ls.pLsZeichnung->Lage('C').toPoint());
        QCOMPARE(ls.cbKnoten->currentText(), QStringLiteral("C"));
        QCOMPARE(ls.pLsZeichnung->Baum(),
                 (std::vector<std::pair<TKnoten, TKnoten>>{{'B', 'C'}, {'A', 'B'}}));
        QVERIFY(FMeldungen.isEmpty());
    }

    void zurueckUndVorNehmenSchritteMit()
    {
        TForm1& w = ZeigeFenster(FFenster);
        TLinkStateFenster& ls = Oeffnen(w);
        ls.bLspErzeugen->click();
        ls.bLspFluten->click();
        const QString geflutet = Text(ls.FLsdb['A']);
        QTest::keyClick(ls.bLspFluten, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Text(ls.FLsdb['A']), QStringLiteral("A 1 B1 D4 E3\r\n"));
        QTest::keyClick(ls.bLspFluten, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Text(ls.FLsdb['A']), geflutet);
    }

    void linksInBeidenFenstern()
    {
        TForm1& w = ZeigeFenster(FFenster);
        TLinkStateFenster& ls = Oeffnen(w);
        // Typed in the main window: the link-state picture draws it.
        w.mRouten->setFocus();
        w.mRouten->moveCursor(QTextCursor::End);
        QTest::keyClicks(w.mRouten, QStringLiteral("CE5"));
        QCOMPARE(ls.pLsZeichnung->Netz().Verbindungen.size(), std::size_t{11});
        // Cut in the link-state picture: gone from the main window's links.
        const TVerbindung ab = ls.pLsZeichnung->Netz().Verbindungen.front();
        const QPointF mitte = (ls.pLsZeichnung->Lage(ab.Von) + ls.pLsZeichnung->Lage(ab.Nach)) / 2;
        QTest::mouseClick(ls.pLsZeichnung, Qt::LeftButton, {}, mitte.toPoint());
        QVERIFY2(!Text(w.mRouten).startsWith(QStringLiteral("AB1")), qPrintable(Text(w.mRouten)));
        QCOMPARE(ls.pLsZeichnung->Netz().Gekappt.size(), std::size_t{1});
        // Link state learns of it at its next LSP.
        ls.bLspErzeugen->click();
        QCOMPARE(Text(ls.FLsdb['A']), QStringLiteral("A 1 D4 E3\r\n"));
    }

    void vergleichNachGekapptemLink()
    {
        TForm1& w = ZeigeFenster(FFenster);
        w.SzenarioLaden(kZaehlen);
        TLinkStateFenster& ls = Oeffnen(w);
        const QString routingA = Text(w.FRoutingTabelle['A']);
        ls.bVergleich->click();
        const QString tabelle = ls.mVergleich->toPlainText();
        QVERIFY2(tabelle.contains(QStringLiteral("Runden/Schritte\t16\t4")), qPrintable(tabelle));
        QVERIFY(tabelle.contains(QStringLiteral("Nachrichten\t")));
        // It ran on copies: the tables and the history are as they were.
        QCOMPARE(Text(w.FRoutingTabelle['A']), routingA);
        QVERIFY(Text(ls.FLsdb['A']).isEmpty());
    }

    void szenarioTraegtDenLinkState()
    {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("ls.txt"));
        TForm1& w = ZeigeFenster(FFenster);
        TLinkStateFenster& ls = Oeffnen(w);
        ls.bLspErzeugen->click();
        ls.bLspFluten->click();
        QTest::keyClicks(ls.cbKnoten, QStringLiteral("D"));
        ls.bDijkstra->click();
        ls.bDijkstra->click();
        const QString db = Text(ls.FLsdb['D']);
        const QString dijkstra = ls.lDijkstra->text();
        w.SzenarioSpeichern(pfad);

        RaeumeAuf(FFenster);
        FangeMeldungen(FMeldungen);
        TForm1& neu = ZeigeFenster(FFenster);
        neu.SzenarioLaden(pfad);
        TLinkStateFenster& ls2 = Oeffnen(neu);
        QTest::keyClicks(ls2.cbKnoten, QStringLiteral("D"));
        QCOMPARE(Text(ls2.FLsdb['D']), db);
        QCOMPARE(ls2.lDijkstra->text(), dijkstra);
        // The next hop goes on where the saved one stopped.
        ls2.bLspFluten->click();
        QVERIFY(Text(ls2.FLsdb['D']).count(QStringLiteral("\r\n")) >
                db.count(QStringLiteral("\r\n")));
        QVERIFY(FMeldungen.isEmpty());
    }

    void falschesInfinityWirdGemeldet()
    {
        TForm1& w = ZeigeFenster(FFenster);
        TLinkStateFenster& ls = Oeffnen(w);
        w.eInf->setText(QStringLiteral("x"));
        ls.bLspErzeugen->click();
        QCOMPARE(FMeldungen, QStringList{QStringLiteral("'x' ist kein gültiger Integerwert.")});
        QVERIFY(Text(ls.FLsdb['A']).isEmpty());
    }
};

QTEST_MAIN(TestLinkStateFenster)
#include "tst_wegtafel_linkstate_fenster.moc"
