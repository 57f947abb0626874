// Bitlauf's help: the pages cover the station window and the line window,
// their links and examples hold, and F1 opens the help window once, at the
// line window's page when that has the focus, at the class window's in the
// class window. The station runs on a virtual bus of its own.
#include "uBitlauf.h"
#include "uHilfe.h"
#include "uKlassenfenster.h"
#include "uLeitungsbild.h"

#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/tests/hilfe_pruefung.h"
#include "platform/thread.h"
#include "uAufzeichnung.h"

#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const QString kOrdner = QStringLiteral(":/hilfe/bitlauf");
}

class TestHilfeBitlauf : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> FFenster;
    std::string FBus;
    QStringList FMeldungen;

    TForm1& fenster()
    {
        FFenster = std::make_unique<TForm1>();
        FFenster->show();
        return *FFenster;
    }

private slots:
    void initTestCase()
    {
        QApplication::setStyle(QStringLiteral("Windows"));
        FBus = "tst-hilfe-" + std::to_string(QCoreApplication::applicationPid());
        qputenv("BITLAUF_COM1", QByteArray::fromStdString("sim:" + FBus));
        platform::setMessagePresenter(
            [this](platform::MessageKind, const QString& text) { FMeldungen.append(text); });
    }

    void cleanup()
    {
        FFenster.reset(); // FormDestroy ends every worker
        QTRY_COMPARE(platform::TThread::RunningCount(), 0);
        QVERIFY2(FMeldungen.isEmpty(), qPrintable(FMeldungen.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        platform::setMessagePresenter({});
        station::entferneBus(FBus);
    }

    void jedesBedienelementSteht()
    {
        TForm1& w = fenster();
        w.bLeitung->click(); // the line window counts as well
        QVERIFY(w.FLeitungsbild);
        const QString fehlt = hilfepruefung::unmentioned({&w}, kOrdner);
        QVERIFY2(fehlt.isEmpty(), qPrintable(QStringLiteral("Die Hilfe nennt nicht: ") + fehlt));
    }

    void verweiseFuehrenZumZiel()
    {
        const QStringList seiten = hilfepruefung::pagesWithGuide(kOrdner);
        QVERIFY(seiten.size() > 2);
        const QStringList kaputt =
            platform::brokenLinks(seiten) + hilfepruefung::brokenTopics(station::BitlaufHilfe());
        QVERIFY2(kaputt.isEmpty(), qPrintable(kaputt.join(QStringLiteral("\n"))));
    }

    void beispieleSindGerechnet()
    {
        const QMap<QString, QString> beispiele = station::BitlaufBeispiele();
        const QStringList veraltet = hilfepruefung::staleExamples(kOrdner, beispiele);
        QVERIFY2(veraltet.isEmpty(), qPrintable(veraltet.join(QStringLiteral("\n"))));
        // The division written out ends in the check code the sender computes.
        const QString w = beispiele.value(QStringLiteral("rahmen-w"));
        QVERIFY(w.contains(QStringLiteral("<td>Prüfcode</td><td>15</td><td>1111</td>")));
        QVERIFY(w.contains(QStringLiteral("Rest: 1111")));
    }

    void f1OeffnetDieHilfeEinmal()
    {
        TForm1& w = fenster();
        hilfepruefung::checkF1(
            w.rbCom1, QStringLiteral("Bitlauf – Hilfe"),
            station::BitlaufHilfe().home.resolved(QUrl(QStringLiteral("bus.html"))));
    }

    void f1ImLeitungsfenster()
    {
        TForm1& w = fenster();
        w.bLeitung->click();
        hilfepruefung::pressF1(w.FLeitungsbild->bAnhalten);
        QTRY_COMPARE(hilfepruefung::helpWindows().size(), 1);
        QCOMPARE(w.FHilfe->window()->tbSeite->source(),
                 station::BitlaufHilfe().home.resolved(QUrl(QStringLiteral("leitung.html"))));
    }

    // The class window opened from a station's port menu: F1 there shows
    // its own page.
    void f1InDerKlassenansicht()
    {
        TForm1& w = fenster();
        auto* klasse =
            station::OeffneKlasse(QStringLiteral("sim:") + QString::fromStdString(FBus), &w);
        QVERIFY(klasse);
        hilfepruefung::pressF1(klasse->tvStationen);
        QTRY_COMPARE(hilfepruefung::helpWindows().size(), 1);
        QCOMPARE(w.FHilfe->window()->tbSeite->source(),
                 station::BitlaufHilfe().home.resolved(QUrl(QStringLiteral("klasse.html"))));
        klasse->close();
    }

    void hilfeImMenueDesAnschlusses()
    {
        TForm1& w = fenster();
        emit w.rbCom1->customContextMenuRequested(QPoint(2, 2));
        auto* menue = w.rbCom1->findChild<QMenu*>(QStringLiteral("mCom1Wahl"));
        QVERIFY(menue);
        QVERIFY(menue->actions().contains(w.FHilfe->action()));
        menue->close();
    }
};

QTEST_MAIN(TestHilfeBitlauf)
#include "tst_hilfe_bitlauf.moc"
