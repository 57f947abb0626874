// Wegtafel's help: the pages cover both windows, their links and examples
// hold, and F1 opens the help window once, at the step whose button has the
// focus.
#include "fenster.h"
#include "uHilfe.h"
#include "uLinkStateFenster.h"
#include "uNetzbild.h"
#include "uWegtafel.h"

#include "platform/help.h"
#include "platform/tests/hilfe_pruefung.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Every check below that scans help pages reads them from this resource folder.
const QString kOrdner = QStringLiteral(":/hilfe/wegtafel");
}

class TestHilfeWegtafel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> FFenster;

private slots:
    void initTestCase() { RichteProgrammEin(); }

    void cleanup() { RaeumeAuf(FFenster); }

    void jedesBedienelementSteht()
    {
        TForm1& w = ZeigeFenster(FFenster);
        w.bNetzbild->click(); // its window counts as well, and the link-state one
        w.bLinkState->click();
        QVERIFY(w.FNetzbild && w.FLinkStateFenster);
        // The main window and both windows opened above are checked together, so a control of any
        // of the three must be named in the pages; each name returned fails the test.
        const QString fehlt = hilfepruefung::unmentioned(
            {&w, w.FNetzbild, static_cast<QWidget*>(w.FLinkStateFenster)}, kOrdner);
        QVERIFY2(fehlt.isEmpty(), qPrintable(QStringLiteral("Die Hilfe nennt nicht: ") + fehlt));
    }

    void verweiseFuehrenZumZiel()
    {
        const QStringList seiten = hilfepruefung::pagesWithGuide(kOrdner);
        // More than two pages are required, so the link check below cannot pass on an empty
        // folder.
        QVERIFY(seiten.size() > 2);
        // Broken links in the pages and broken topics of the help's definition are joined, so one
        // failure message lists both kinds.
        const QStringList kaputt =
            platform::brokenLinks(seiten) + hilfepruefung::brokenTopics(WegtafelHilfe());
        QVERIFY2(kaputt.isEmpty(), qPrintable(kaputt.join(QStringLiteral("\n"))));
    }

    void beispieleSindGerechnet()
    {
        // Each example returned here no longer matches WegtafelBeispiele and fails the test, one
        // per line in the message.
        const QStringList veraltet = hilfepruefung::staleExamples(kOrdner, WegtafelBeispiele());
        QVERIFY2(veraltet.isEmpty(), qPrintable(veraltet.join(QStringLiteral("\n"))));
    }

    // Each row names a control by its object name and the page, with an optional anchor, that F1
    // on it must open.
    void f1ZeigtDenSchritt_data()
    {
        QTest::addColumn<QString>("knopf");
        QTest::addColumn<QString>("seite");
        QTest::newRow("Schritt 5") << "bInfo"
                                   << "runde.html#schritt5";
        QTest::newRow("RT-Update") << "bTakt"
                                   << "runde.html#runde";
        QTest::newRow("Links") << "mRouten"
                               << "index.html";
        QTest::newRow("Link State") << "bLinkState"
                                    << "linkstate.html";
    }

    void f1ZeigtDenSchritt()
    {
        QFETCH(QString, knopf);
        QFETCH(QString, seite);
        TForm1& w = ZeigeFenster(FFenster);
        auto* control = w.findChild<QWidget*>(knopf);
        QVERIFY(control);
        // The expected address is the row's page resolved against the help's home, so rows give
        // pages relative to that folder.
        hilfepruefung::checkF1(control, QStringLiteral("Wegtafel – Hilfe"),
                               WegtafelHilfe().home.resolved(QUrl(seite)));
    }

    void f1ImNetzbild()
    {
        TForm1& w = ZeigeFenster(FFenster);
        w.bNetzbild->click();
        hilfepruefung::pressF1(w.FNetzbild->pZeichnung);
        // QTRY_COMPARE polls until exactly one help window exists, since the window may open later
        // from the event loop; a second one fails here.
        QTRY_COMPARE(hilfepruefung::helpWindows().size(), 1);
        QCOMPARE(w.FHilfe->window()->tbSeite->source(),
                 WegtafelHilfe().home.resolved(QUrl(QStringLiteral("fenster.html#netzbild"))));
    }

    void f1ImLinkState()
    {
        TForm1& w = ZeigeFenster(FFenster);
        w.bLinkState->click();
        hilfepruefung::pressF1(w.FLinkStateFenster->bLspFluten);
        QTRY_COMPARE(hilfepruefung::helpWindows().size(), 1);
        QCOMPARE(w.FHilfe->window()->tbSeite->source(),
                 WegtafelHilfe().home.resolved(QUrl(QStringLiteral("linkstate.html#fluten"))));
    }

    void hilfeImMenueDerLinks()
    {
        TForm1& w = ZeigeFenster(FFenster);
        bool gefunden = false;
        // The menu runs its own loop: look at it from there, then close it.
        QTimer::singleShot(0, this, [&] {
            // Only while the menu is open inside the emit below is it the active popup; without it
            // gefunden stays false and the test fails.
            if (auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                gefunden = menue->actions().contains(w.FHilfe->action());
                menue->close();
            }
        });
        // The menu runs inside this emit, so the single-shot lambda has set gefunden before
        // QVERIFY reads it.
        emit w.mRouten->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(gefunden);
    }
};

QTEST_MAIN(TestHilfeWegtafel)
#include "tst_hilfe_wegtafel.moc"
