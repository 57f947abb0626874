// Scheinblick's help: the pages cover the window, their links and examples
// hold, and F1 opens the help window once.
#include "banknote/Scheinblick.h"
#include "banknote/uHilfe.h"

#include "platform/help.h"
#include "platform/tests/hilfe_pruefung.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace scheinblick;

namespace {
// The help pages are read from the Qt resources.
const QString kOrdner = QStringLiteral(":/hilfe/scheinblick");
}

class TestHilfeScheinblick : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> FFenster;

    // Each call builds a fresh main window and points the global Form1 at it; cleanup destroys it
    // after every test and clears Form1 so no test sees a stale pointer.
    TForm1& fenster()
    {
        FFenster = std::make_unique<TForm1>();
        Form1 = FFenster.get();
        return *FFenster;
    }

private slots:
    void cleanup()
    {
        FFenster.reset();
        Form1 = nullptr;
    }

    void jedesBedienelementSteht()
    {
        TForm1& w = fenster();
        // The list of controls must not be empty, or the next check would pass with nothing to
        // look for.
        QVERIFY(!hilfepruefung::controlNames({&w}).empty());
        const QString fehlt = hilfepruefung::unmentioned({&w}, kOrdner);
        QVERIFY2(fehlt.isEmpty(), qPrintable(QStringLiteral("Die Hilfe nennt nicht: ") + fehlt));
    }

    void verweiseFuehrenZumZiel()
    {
        const QStringList seiten = hilfepruefung::pagesWithGuide(kOrdner);
        QVERIFY(seiten.size() > 2);
        // Broken links between the pages and topics of ScheinblickHilfe that do not resolve are
        // reported together, one per line.
        const QStringList kaputt =
            platform::brokenLinks(seiten) + hilfepruefung::brokenTopics(ScheinblickHilfe());
        QVERIFY2(kaputt.isEmpty(), qPrintable(kaputt.join(QStringLiteral("\n"))));
    }

    void beispieleSindGerechnet()
    {
        // An example is stale when its text differs from what ScheinblickBeispiele computes now;
        // the help tool rewrites such pages.
        const QStringList veraltet = hilfepruefung::staleExamples(kOrdner, ScheinblickBeispiele());
        QVERIFY2(veraltet.isEmpty(), qPrintable(veraltet.join(QStringLiteral("\n"))));
    }

    void f1OeffnetDieHilfeEinmal()
    {
        TForm1& w = fenster();
        w.show();
        // F1 in the number field must open the help window with this title on the start page, and
        // only one such window.
        hilfepruefung::checkF1(w.Edit2, QStringLiteral("Scheinblick – Hilfe"),
                               ScheinblickHilfe().home);
    }

    // The help window's own buttons: the guide, back, forward, the start page.
    void knoepfeDerHilfe()
    {
        TForm1& w = fenster();
        w.FHilfe->ShowPage(ScheinblickHilfe().home);
        platform::HelpWindow* hilfe = w.FHilfe->window();
        QVERIFY(hilfe);
        // On the first page there is no history, so Back is disabled; after the guide and Back,
        // Forward must be enabled.
        QVERIFY(!hilfe->bSeiteZurueck->isEnabled());
        hilfe->bHandbuch->click();
        QCOMPARE(hilfe->tbSeite->source(),
                 platform::shownUrl(platform::builtInGuide(), platform::installedGuidePath()));
        QVERIFY(hilfe->tbSeite->toPlainText().contains(QStringLiteral("Lehrerhandbuch")));
        hilfe->bSeiteZurueck->click();
        QCOMPARE(hilfe->tbSeite->source(), ScheinblickHilfe().home);
        QVERIFY(hilfe->bSeiteVor->isEnabled());
        // The start page button is checked from a different page, so returning home proves it
        // acted.
        hilfe->tbSeite->setSource(QUrl(QStringLiteral("qrc:/hilfe/scheinblick/pruefung.html")));
        hilfe->bStartseite->click();
        QCOMPARE(hilfe->tbSeite->source(), ScheinblickHilfe().home);
    }

    void hilfeImMenueDesBuchstabenfelds()
    {
        TForm1& w = fenster();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A mouse context menu at (2,2) of the letter field; the menu it creates is found as a
        // child of that field and must offer the help action, and it is closed afterwards.
        QContextMenuEvent ereignis(QContextMenuEvent::Mouse, QPoint(2, 2),
                                   w.Edit1->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w.Edit1, &ereignis);
        QMenu* menue = w.Edit1->findChild<QMenu*>();
        QVERIFY(menue);
        QVERIFY(menue->actions().contains(w.FHilfe->action()));
        menue->close();
    }
};

QTEST_MAIN(TestHilfeScheinblick)
#include "tst_hilfe_scheinblick.moc"
