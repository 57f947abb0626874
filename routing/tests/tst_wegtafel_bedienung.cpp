// The window's additions: the network picture, the marks of the last step,
// back and forward, scenario files, and the round run by "RT-Update".

#include "fenster.h"
#include "netz_tabellen.h"
#ifndef _WIN32
#include "rohr.h"
#endif
#include "uNetzbild.h"
#include "uSzenario.h"
#include "uWegtafel.h"

#include "platform/dialogs.h"
#include "platform/form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <memory>

namespace {

TTabellen Tabellen(const TForm1& form)
{
    TTabellen t;
    t.Routen = form.mRouten;
    for (char x = 'A'; x <= 'G'; ++x) {
        t.Nachbarn[x] = form.FNachbarn[x];
        t.RoutingTabelle[x] = form.FRoutingTabelle[x];
        t.Verschickt[x] = form.FVerschickt[x];
    }
    t.InfinityText = [edit = form.eInf] { return platform::toAnsi(edit->text()); };
    t.SplitHorizon = form.cbSplitHorizon->isChecked();
    return t;
}

TZustand Zustand(const TForm1& form)
{
    return TabellenLesen(Tabellen(form), form.eInf->text());
}

void Taste(QKeyCombination taste)
{
    QTest::keyClick(QApplication::focusWidget(), taste.key(), taste.keyboardModifiers());
}

// Loads a worksheet through "Beispiele" in the links list's menu.
void BeispielLaden(TForm1& form, const QString& titel)
{
    QTimer::singleShot(0, &form, [&] {
        auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menue)
            return;
        if (auto* beispiele = menue->findChild<QMenu*>(QStringLiteral("mBeispiele")))
            for (QAction* a : beispiele->actions())
                if (a->text() == titel)
                    a->trigger();
        menue->close();
    });
    emit form.mRouten->customContextMenuRequested(QPoint(5, 5));
}

// "AB1 BC1": the cut links the picture draws, with their costs.
QString Gekappt(const TNetzZeichnung& z)
{
    QStringList teile;
    for (const TVerbindung& v : z.Netz().Gekappt)
        teile << QString(QLatin1Char(v.Von)) + QLatin1Char(v.Nach) + QString::number(v.Kosten);
    return teile.join(QLatin1Char(' '));
}

const QKeyCombination kZurueck = Qt::CTRL | Qt::Key_Z;
const QKeyCombination kVor = Qt::CTRL | Qt::Key_Y;
const QKeyCombination kZurueckGanz = Qt::CTRL | Qt::ALT | Qt::Key_Z;
const QKeyCombination kVorGanz = Qt::CTRL | Qt::ALT | Qt::Key_Y;

} // namespace

class TestWegtafelBedienung : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> FForm;
    QStringList FMeldungen;
    QTemporaryDir FOrdner;

    TForm1& Fenster() { return ZeigeFenster(FForm); }

private slots:
    void initTestCase()
    {
        RichteProgrammEin();
        QVERIFY(FOrdner.isValid());
    }

    void init() { FangeMeldungen(FMeldungen); }
    void cleanup() { RaeumeAuf(FForm); }

    // The new buttons stand in the free space under Infinity, left of the
    // tables and above "RT-Update", and cover no other control.
    void knoepfeImFreienRaum()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect frei(form.mRouten->geometry().right() + 1, form.eInf->geometry().bottom() + 1,
                         form.FTitelNachbarn->x() - form.mRouten->geometry().right() - 1,
                         form.bTakt->y() - form.eInf->geometry().bottom() - 1);
        const QList<QPushButton*> neu = {form.bNetzbild, form.bZurueck, form.bVor};
        QCOMPARE(form.bNetzbild->text(), QStringLiteral("Netzbild"));
        QCOMPARE(form.bZurueck->text(), QStringLiteral("Zurück"));
        QCOMPARE(form.bVor->text(), QStringLiteral("Vor"));
        for (QPushButton* b : neu) {
            QVERIFY2(frei.contains(b->geometry()), qPrintable(b->objectName()));
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 8,
                     qPrintable(b->objectName()));
            for (QWidget* anderes : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (anderes != b && anderes->isVisible())
                    QVERIFY2(!anderes->geometry().intersects(b->geometry()),
                             qPrintable(b->objectName() + QStringLiteral(" / ") +
                                        anderes->objectName()));
        }
        QVERIFY(!form.bZurueck->isEnabled());
        QVERIFY(!form.bVor->isEnabled());
    }

    void netzbildFolgtDemFenster()
    {
        TForm1& form = Fenster();
        QTest::mouseClick(form.bNetzbild, Qt::LeftButton);
        auto* bild = form.findChild<TNetzbild*>(QStringLiteral("Netzbild"));
        QVERIFY(bild);
        QVERIFY(bild->isVisible() && bild->isWindow());
        QCOMPARE(bild->windowTitle(), QStringLiteral("Wegtafel – Netz"));
        QCOMPARE(bild->pZeichnung->Netz().Verbindungen.size(), std::size_t{10});

        // Typing into the links list redraws at once; a bad line is named.
        form.mRouten->setFocus();
        form.mRouten->moveCursor(QTextCursor::End);
        QTest::keyClicks(form.mRouten, QStringLiteral("AX9"));
        QCOMPARE(bild->pZeichnung->Netz().Verbindungen.size(), std::size_t{10});
        QVERIFY(bild->lStatus->text().contains(QStringLiteral("Zeile 11 'AX9'")));
        QTest::keyClick(form.mRouten, Qt::Key_Backspace);
        QTest::keyClick(form.mRouten, Qt::Key_Backspace);
        QTest::keyClicks(form.mRouten, QStringLiteral("G9"));
        QCOMPARE(bild->pZeichnung->Netz().Verbindungen.size(), std::size_t{11});
        QVERIFY(bild->lStatus->text().startsWith(QStringLiteral("Knoten anklicken")));

        // After a step: the nodes it changed are marked, and a chosen node's
        // arrows follow its routing table.
        bild->pZeichnung->Waehlen('A');
        QTest::mouseClick(form.bNachbarn, Qt::LeftButton);
        for (char x = 'A'; x <= 'G'; ++x)
            QVERIFY(bild->pZeichnung->Markiert(x));
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QCOMPARE(bild->pZeichnung->Pfeile().Pfeile.size(), std::size_t{4}); // B, D, E, G
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        // G is now cheaper through D than over the new link.
        QCOMPARE(bild->pZeichnung->Pfeile().Pfeile.size(), std::size_t{3});
        // Processing the received tables again right after a round changes nothing.
        QTest::mouseClick(form.bInfo, Qt::LeftButton);
        for (char x = 'A'; x <= 'G'; ++x)
            QVERIFY(!bild->pZeichnung->Markiert(x));

        // Closing and opening again keeps the window and its nodes' places.
        bild->close();
        QTest::mouseClick(form.bNetzbild, Qt::LeftButton);
        QCOMPARE(form.findChild<TNetzbild*>(QStringLiteral("Netzbild")), bild);
        QCOMPARE(bild->pZeichnung->Gewaehlt(), std::optional<TKnoten>('A'));
    }

    void markenBisZumNaechstenSchritt()
    {
        TForm1& form = Fenster();
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QCOMPARE(Marken(*form.FRoutingTabelle['A']), QStringLiteral("0N 1N 2N"));
        QCOMPARE(Marken(*form.FNachbarn['A']), QStringLiteral("0N 1N 2N"));
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QCOMPARE(Marken(*form.FRoutingTabelle['A']), QStringLiteral("1N 2G 4N 5N"));
        QCOMPARE(Marken(*form.FVerschickt['A']), QStringLiteral("0N 1N 2N"));
        QCOMPARE(Marken(*form.FNachbarn['A']), QString());
        // The memo's text is the table, marks or not.
        QCOMPARE(form.FRoutingTabelle['A']->Text(),
                 AnsiString("BB1\r\nCB3\r\nDB3\r\nEE3\r\nFD6\r\nGD7\r\n"));

        // Typing into a table removes its marks, and only its.
        form.FRoutingTabelle['A']->setFocus();
        QTest::keyClicks(form.FRoutingTabelle['A'], QStringLiteral("x"));
        QCOMPARE(Marken(*form.FRoutingTabelle['A']), QString());
        QCOMPARE(Marken(*form.FVerschickt['A']), QStringLiteral("0N 1N 2N"));
        QTest::keyClick(form.FRoutingTabelle['A'], Qt::Key_Backspace);

        // The sort moves lines only: nothing to mark.
        QTest::mouseClick(form.bSortieren, Qt::LeftButton);
        for (char x = 'A'; x <= 'G'; ++x)
            QCOMPARE(Marken(*form.FRoutingTabelle[x]) + Marken(*form.FVerschickt[x]), QString());
    }

    void zurueckUndVorMitTastenUndKnoepfen()
    {
        TForm1& form = Fenster();
        const TZustand start = Zustand(form);
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        const TZustand runde = Zustand(form);
        QVERIFY(form.bZurueck->isEnabled());
        QVERIFY(!form.bVor->isEnabled());

        // Ctrl+Z while typing takes back what was typed, in the memo's place.
        form.FRoutingTabelle['B']->setFocus();
        QTest::keyClicks(form.FRoutingTabelle['B'], QStringLiteral("XY9"));
        QVERIFY(Zustand(form) != runde);
        Taste(kZurueck);
        QCOMPARE(Zustand(form), runde);
        QCOMPARE(QApplication::focusWidget(), form.FRoutingTabelle['B']);
        QVERIFY(form.bVor->isEnabled());
        // Going back marks what it changed, like a step.
        QCOMPARE(Marken(*form.FRoutingTabelle['B']), QStringLiteral("0N"));

        Taste(kZurueck);
        QCOMPARE(Zustand(form), start);
        QVERIFY(!form.bZurueck->isEnabled());
        Taste(kZurueck); // nothing left: nothing happens
        QCOMPARE(Zustand(form), start);

        // Infinity's own undo is the window's too.
        form.eInf->setFocus();
        form.eInf->selectAll();
        QTest::keyClicks(form.eInf, QStringLiteral("7"));
        QVERIFY(!form.bVor->isEnabled()); // typing drops what could be redone
        Taste(kZurueck);
        QCOMPARE(form.eInf->text(), QStringLiteral("16"));
        QVERIFY(!form.bZurueck->isEnabled());
        Taste(kVor);
        QCOMPARE(form.eInf->text(), QStringLiteral("7"));

        // An edit ends when its field is left; the next edit is a step of its own.
        form.mRouten->setFocus();
        form.mRouten->moveCursor(QTextCursor::End);
        QTest::keyClicks(form.mRouten, QStringLiteral("AG1"));
        QTest::keyClick(form.mRouten, Qt::Key_Tab);
        const TZustand ersteEingabe = Zustand(form);
        form.FNachbarn['A']->setFocus();
        QTest::keyClicks(form.FNachbarn['A'], QStringLiteral("Q"));
        QTest::mouseClick(form.bZurueck, Qt::LeftButton);
        QCOMPARE(Zustand(form), ersteEingabe);
        QTest::mouseClick(form.bZurueck, Qt::LeftButton);
        QCOMPARE(form.mRouten->Text(), AnsiString(kStandardLinks));
        QTest::mouseClick(form.bVor, Qt::LeftButton);
        QCOMPARE(Zustand(form), ersteEingabe);
        QVERIFY(FMeldungen.isEmpty());
    }

    void fehlerhafterSchrittLaesstSichZuruecknehmen()
    {
        TForm1& form = Fenster();
        form.eInf->setText(QStringLiteral("16 "));
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QCOMPARE(FMeldungen, QStringList{"'16 ' ist kein gültiger Integerwert."});
        QCOMPARE(Zeilen(*form.FNachbarn['A']), QStringLiteral("B1 D4 E3"));
        QTest::mouseClick(form.bZurueck, Qt::LeftButton);
        QCOMPARE(form.FNachbarn['A']->Text(), AnsiString());
        QCOMPARE(form.eInf->text(), QStringLiteral("16 "));
    }

    // "RT-Update" runs the one round function: the same tables as Runde on
    // plain tables, round after round.
    void rtUpdateIstDieRunde_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<QString>("inf");
        QTest::addColumn<int>("runden");
        QTest::newRow("Standard") << QString::fromLatin1(kStandardLinks) << "16" << 5;
        QTest::newRow("Infinity 5") << QString::fromLatin1(kStandardLinks) << "5" << 6;
        QTest::newRow("Link über Infinity") << "AB20\r\nBC1\r\n"
                                            << "16" << 3;
        QTest::newRow("doppelt und Schleife") << "AB3\r\nAB1\r\nAA1\r\nCB2\r\n"
                                              << "16" << 3;
    }

    void rtUpdateIstDieRunde()
    {
        QFETCH(QString, links);
        QFETCH(QString, inf);
        QFETCH(int, runden);
        TForm1 form;
        form.mRouten->SetText(platform::toAnsi(links));
        form.eInf->setText(inf);
        TNetz netz(platform::toAnsi(links), platform::toAnsi(inf));
        for (int i = 0; i < runden; ++i) {
            form.bTakt->click();
            Runde(netz.Tabellen());
            QCOMPARE(Zustand(form), TabellenLesen(netz.Tabellen(), inf));
        }
        QVERIFY(FMeldungen.isEmpty());
    }

    void szenarioSpeichernUndLaden()
    {
        TForm1& form = Fenster();
        QString gewaehlt;
        form.FDateiWahl = [&](bool) { return gewaehlt; };
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        form.eInf->setText(QStringLiteral("9"));
        const TZustand gespeichert = Zustand(form);

        gewaehlt = FOrdner.filePath(QStringLiteral("zwei Runden"));
        Taste(Qt::CTRL | Qt::Key_S);
        QCOMPARE(SzenarioLesen(gewaehlt + QStringLiteral(".txt")), gespeichert);

        QTest::mouseClick(form.bAlleLoeschen, Qt::LeftButton);
        form.mRouten->SetText("AB1\r\n");
        const TZustand vorDemLaden = Zustand(form);
        gewaehlt += QStringLiteral(".txt");
        Taste(Qt::CTRL | Qt::Key_O);
        QCOMPARE(Zustand(form), gespeichert);
        QCOMPARE(Marken(*form.FRoutingTabelle['A']), QString());
        QVERIFY(FMeldungen.isEmpty());
        // Loading can be taken back like a step.
        Taste(kZurueck);
        QCOMPARE(Zustand(form), vorDemLaden);

        // Cancelled: nothing happens.
        gewaehlt.clear();
        Taste(Qt::CTRL | Qt::Key_O);
        QCOMPARE(Zustand(form), vorDemLaden);
    }

    void fehlerhafteDateiAendertNichts_data()
    {
        QTest::addColumn<QString>("datei");
        QTest::addColumn<QByteArray>("inhalt"); // empty: the file is not there
        QTest::addColumn<QString>("meldung");
        QTest::newRow("unbekannter Abschnitt")
            << "abschnitt.txt" << QByteArray("Wegtafel-Szenario 1\n[Links]\nAB1\n[Tabelle A]\n")
            << "Szenario 'abschnitt.txt', Zeile 4: unbekannter Abschnitt '[Tabelle A]'";
        QTest::newRow("falsche Tabellenzeile")
            << "zeile.txt"
            << QByteArray("Wegtafel-Szenario 1\n[Infinity]\n4\n[Verschickt B]\nAA1\nA1\n")
            << "Szenario 'zeile.txt', Zeile 6: 'A1' ist kein Routeneintrag: '1' ist kein Knoten "
               "(A bis G)";
        QTest::newRow("fehlende Datei")
            << "fehlt.txt" << QByteArray() << "Die Datei 'fehlt.txt' gibt es nicht";
    }

    void fehlerhafteDateiAendertNichts()
    {
        QFETCH(QString, datei);
        QFETCH(QByteArray, inhalt);
        QFETCH(QString, meldung);
        TForm1& form = Fenster();
        const QString pfad = FOrdner.filePath(datei);
        if (!inhalt.isEmpty()) {
            QFile f(pfad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(inhalt);
        }
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        const TZustand vorher = Zustand(form);
        const QString marken = Marken(*form.FRoutingTabelle['A']);
        form.FDateiWahl = [&](bool) { return pfad; };
        Taste(Qt::CTRL | Qt::Key_O);
        QCOMPARE(FMeldungen, QStringList{platform::errorDisplayText(meldung)});
        QCOMPARE(Zustand(form), vorher);
        QCOMPARE(Marken(*form.FRoutingTabelle['A']), marken);
        // The history is as it was: one step back is the start.
        Taste(kZurueck);
        QCOMPARE(form.FRoutingTabelle['A']->Text(), AnsiString());
        QVERIFY(!form.bZurueck->isEnabled());
    }

    // A pipe chosen as a scenario is refused at once with a message; the
    // window neither waits for a writer nor changes.
    void rohrAlsSzenario()
    {
#ifdef _WIN32
        QSKIP("Windows's named pipes are not in the file system.");
#else
        TForm1& form = Fenster();
        const QString pfad = FOrdner.filePath(QStringLiteral("kette.txt"));
        TRohrWaechter waechter(pfad);
        QVERIFY(waechter.Angelegt());
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        const TZustand vorher = Zustand(form);
        form.FDateiWahl = [&](bool) { return pfad; };
        Taste(Qt::CTRL | Qt::Key_O);
        QVERIFY2(!waechter.Blockiert(), "loading the pipe waited for a writer");
        QCOMPARE(FMeldungen, QStringList{platform::errorDisplayText(QStringLiteral(
                                 "'kette.txt' ist keine gewöhnliche Datei und kein Szenario"))});
        QCOMPARE(Zustand(form), vorher);
#endif
    }

    // Typing "kette" while "kette.txt" exists: the save dialog itself adds
    // the suffix, so its question before overwriting is about that file,
    // and answering no leaves it as it was.
    void speichernUeberVorhandeneFragt()
    {
        Fenster();
        const QString vorhanden = FOrdner.filePath(QStringLiteral("kette.txt"));
        {
            QFile datei(vorhanden);
            QVERIFY(datei.open(QIODevice::WriteOnly));
            datei.write("vorher\n");
        }
        QString endung;
        QString frage;
        bool dialogGesehen = false;
        QTimer bediener;
        connect(&bediener, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                frage = box->text();
                if (QAbstractButton* nein = box->button(QMessageBox::No))
                    nein->click();
                else
                    box->reject();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (dialogGesehen || !name) {
                    dialog->reject();
                    return;
                }
                dialogGesehen = true;
                endung = dialog->defaultSuffix();
                name->setText(FOrdner.filePath(QStringLiteral("kette")));
                // What its Save button does; from the event loop, since a
                // timer does not fire again inside its own slot and must
                // answer the question this opens.
                QMetaObject::invokeMethod(
                    dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); },
                    Qt::QueuedConnection);
            }
        });
        bediener.start(10);
        Taste(Qt::CTRL | Qt::Key_S);
        bediener.stop();
        QVERIFY(dialogGesehen);
        QCOMPARE(endung, QStringLiteral("txt"));
        QVERIFY2(frage.contains(QStringLiteral("kette.txt")), qPrintable(frage));
        QFile datei(vorhanden);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        QCOMPARE(datei.readAll(), QByteArray("vorher\n"));
        QVERIFY(FMeldungen.isEmpty());
    }

    // "Split Horizon" stands below "Vor" in the free space, off at start;
    // switching it is one step back, RT-Update honours it, and it is saved.
    void splitHorizonSchalter()
    {
        TForm1& form = Fenster();
        QCheckBox* cb = form.cbSplitHorizon;
        QCOMPARE(cb->objectName(), QStringLiteral("cbSplitHorizon"));
        QCOMPARE(cb->text(), QStringLiteral("Split Horizon"));
        QVERIFY(!cb->isChecked());
        QVERIFY(cb->y() > form.bVor->geometry().bottom());
        QVERIFY(cb->geometry().right() < form.FNachbarn['A']->x());
        QVERIFY(cb->geometry().bottom() < form.bTakt->y());
        QVERIFY(cb->x() > form.mRouten->geometry().right());
        QVERIFY2(cb->width() >= cb->sizeHint().width(),
                 qPrintable(QString::number(cb->sizeHint().width())));
        for (QWidget* anderes : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (anderes != cb && anderes->isVisible())
                QVERIFY2(!anderes->geometry().intersects(cb->geometry()),
                         qPrintable(anderes->objectName()));
        QVERIFY(!cb->toolTip().isEmpty());

        form.mRouten->SetText("AB1\r\nBC1\r\n");
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        // Typed and left for the switch: two steps.
        form.mRouten->setFocus();
        form.mRouten->SetText("AB1\r\n");
        QTest::mouseClick(cb, Qt::LeftButton);
        QVERIFY(cb->isChecked());
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QCOMPARE(form.FRoutingTabelle['B']->Text(), AnsiString("AA1\r\n"));
        Taste(kZurueck);
        QCOMPARE(form.FRoutingTabelle['B']->Text(), AnsiString("AA1\r\nCC1\r\n"));
        QVERIFY(cb->isChecked());
        Taste(kZurueck);
        QVERIFY(!cb->isChecked());
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QCOMPARE(form.FRoutingTabelle['B']->Text(), AnsiString("AA1\r\nCA3\r\n"));

        cb->setChecked(true);
        QString gewaehlt = FOrdner.filePath(QStringLiteral("split.txt"));
        form.FDateiWahl = [&](bool) { return gewaehlt; };
        Taste(Qt::CTRL | Qt::Key_S);
        QVERIFY(SzenarioLesen(gewaehlt).SplitHorizon);
        cb->setChecked(false);
        Taste(Qt::CTRL | Qt::Key_O);
        QVERIFY(cb->isChecked());
        QVERIFY(FMeldungen.isEmpty());
    }

    // "bis stabil" runs rounds until one changes no routing table, each a
    // step of its own; the picture's status line counts them.
    void bisStabil_data()
    {
        QTest::addColumn<QString>("blatt"); // empty: the default network from start
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("status");
        QTest::newRow("default network")
            << QString() << false << "Runde 5 – seit Runde 4 unverändert";
        QTest::newRow("chain counts to Infinity")
            << "zaehlen-bis-unendlich.txt" << false << "Runde 17 – seit Runde 16 unverändert";
        QTest::newRow("chain with split horizon")
            << "zaehlen-bis-unendlich.txt" << true << "Runde 3 – seit Runde 2 unverändert";
    }

    void bisStabil()
    {
        QFETCH(QString, blatt);
        QFETCH(bool, split);
        QFETCH(QString, status);
        TForm1& form = Fenster();
        if (!blatt.isEmpty())
            form.SzenarioLaden(QStringLiteral(WEGTAFEL_BEISPIELE "/") + blatt);
        if (split)
            QTest::mouseClick(form.cbSplitHorizon, Qt::LeftButton);
        QTest::mouseClick(form.bNetzbild, Qt::LeftButton);
        TNetzbild* bild = form.FNetzbild;
        QVERIFY(bild);
        QVERIFY2(bild->lStatus->text().endsWith(
                     QStringLiteral("Noch keine Runde seit der letzten Änderung am Netz.")),
                 qPrintable(bild->lStatus->text()));
        const TZustand start = Zustand(form);
        QTest::mouseClick(bild->bBisStabil, Qt::LeftButton);
        QVERIFY2(bild->lStatus->text().endsWith(status), qPrintable(bild->lStatus->text()));
        QVERIFY(FMeldungen.isEmpty());
        const TZustand stabil = Zustand(form);
        // The same as pressing RT-Update that often.
        TNetz netz;
        TabellenSchreiben(netz.Tabellen(), start);
        netz.SplitHorizon = split;
        const int runden = status.section(QLatin1Char(' '), 1, 1).toInt();
        netz.Runden(runden);
        QCOMPARE(TabellenLesen(netz.Tabellen(), QStringLiteral("16")), stabil);

        // All its rounds back at once, and forward again.
        QVERIFY(form.aZurueckGanz->isEnabled());
        Taste(kZurueckGanz);
        QCOMPARE(Zustand(form), start);
        QVERIFY(!form.aZurueckGanz->isEnabled());
        Taste(kVorGanz);
        QCOMPARE(Zustand(form), stabil);
        QVERIFY2(bild->lStatus->text().endsWith(status), qPrintable(bild->lStatus->text()));

        // Back one round at a time, the count going back with it.
        Taste(kZurueck);
        QVERIFY2(bild->lStatus->text().endsWith(
                     QStringLiteral("Runde %1 – Routingtabellen geändert").arg(runden - 1)),
                 qPrintable(bild->lStatus->text()));
        int schritte = 1;
        while (form.bZurueck->isEnabled() && Zustand(form) != start) {
            Taste(kZurueck);
            ++schritte;
        }
        QCOMPARE(Zustand(form), start);
        QCOMPARE(schritte, runden);
        // Editing the links starts the count anew.
        Taste(kVor);
        QVERIFY(bild->lStatus->text().contains(QStringLiteral("Runde 1")));
        form.mRouten->SetText("AB2\r\n");
        QVERIFY(bild->lStatus->text().endsWith(
            QStringLiteral("Noch keine Runde seit der letzten Änderung am Netz.")));
    }

    // The worksheets are listed by title under "Beispiele" in the links
    // list's menu, and the open dialog starts in their folder.
    void beispiele()
    {
        TForm1& form = Fenster();
        form.FBeispielOrdner = QStringLiteral(WEGTAFEL_BEISPIELE);
        QStringList titel;
        QTimer::singleShot(0, &form, [&] {
            auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menue)
                return;
            if (auto* beispiele = menue->findChild<QMenu*>(QStringLiteral("mBeispiele"))) {
                for (QAction* a : beispiele->actions())
                    titel << a->text();
                for (QAction* a : beispiele->actions())
                    if (a->text() == QStringLiteral("Zählen bis Unendlich mit Split Horizon"))
                        a->trigger();
            }
            menue->close();
        });
        emit form.mRouten->customContextMenuRequested(QPoint(5, 5));
        QVERIFY2(titel.size() >= 6, qPrintable(titel.join(QLatin1Char('|'))));
        QVERIFY(titel.contains(QStringLiteral("Zählen bis Unendlich")));
        QVERIFY(form.cbSplitHorizon->isChecked());
        QCOMPARE(form.mRouten->Text(), AnsiString("AB1\r\n"));
        QVERIFY(FMeldungen.isEmpty());
    }

    void oeffnenBeginntBeiDenBeispielen()
    {
        TForm1& form = Fenster();
        form.FBeispielOrdner = QStringLiteral(WEGTAFEL_BEISPIELE);
        QString ordner;
        QTimer bediener;
        connect(&bediener, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                ordner = dialog->directory().absolutePath();
                dialog->close();
            }
        });
        bediener.start(10);
        Taste(Qt::CTRL | Qt::Key_O);
        bediener.stop();
        // Canonical on both sides: on Windows the dialog names the drive.
        QCOMPARE(QDir(ordner).canonicalPath(),
                 QDir(QStringLiteral(WEGTAFEL_BEISPIELE)).canonicalPath());
    }

    // A click on a link in the picture cuts it from the links list and draws
    // it dashed; a click on the dashed one puts it back. Each is one step.
    void linkImBildKappen()
    {
        TForm1& form = Fenster();
        QTest::mouseClick(form.bNetzbild, Qt::LeftButton);
        TNetzZeichnung& z = *form.FNetzbild->pZeichnung;
        QVERIFY(QTest::qWaitForWindowExposed(form.FNetzbild));
        const QPoint mitteAB = ((z.Lage('A') + z.Lage('B')) / 2).toPoint();
        const AnsiString ohneAB = OhneZeile(kStandardLinks, 1);

        QTest::mouseClick(&z, Qt::LeftButton, {}, mitteAB);
        QCOMPARE(form.mRouten->Text(), ohneAB);
        QCOMPARE(z.Netz().Verbindungen.size(), std::size_t{9});
        QCOMPARE(z.Netz().Gekappt.size(), std::size_t{1});
        QVERIFY(!z.Gewaehlt());
        Taste(kZurueck);
        QCOMPARE(form.mRouten->Text(), AnsiString(kStandardLinks));
        QVERIFY(z.Netz().Gekappt.empty());
        Taste(kVor);
        QCOMPARE(form.mRouten->Text(), ohneAB);

        // Back by a click on the dashed line: appended to the list.
        QTest::mouseClick(&z, Qt::LeftButton, {}, mitteAB);
        QCOMPARE(form.mRouten->Text(), ohneAB + "AB1\r\n");
        QVERIFY(z.Netz().Gekappt.empty());
        Taste(kZurueck);
        QCOMPARE(form.mRouten->Text(), ohneAB);

        // The list stays the one truth: typed back by hand, it is drawn whole.
        form.mRouten->setFocus();
        form.mRouten->moveCursor(QTextCursor::End);
        QTest::keyClicks(form.mRouten, QStringLiteral("BA1"));
        QVERIFY(z.Netz().Gekappt.empty());
        QCOMPARE(z.Netz().Verbindungen.size(), std::size_t{10});
        QVERIFY(FMeldungen.isEmpty());
    }

    // Back past a loaded worksheet and forward again: the picture shows the
    // links cut in it with their costs as they were, and clicking one puts
    // back the worksheet's link, not the one the network before it had.
    void zurueckUndVorStellenDasBildWiederHer()
    {
        TForm1& form = Fenster();
        form.FBeispielOrdner = QStringLiteral(WEGTAFEL_BEISPIELE);
        QTest::mouseClick(form.bNetzbild, Qt::LeftButton);
        TNetzbild& bild = *form.FNetzbild;
        TNetzZeichnung& z = *bild.pZeichnung;
        QVERIFY(QTest::qWaitForWindowExposed(&bild));
        BeispielLaden(form, QStringLiteral("Zählen bis Unendlich"));
        QCOMPARE(form.mRouten->Text(), AnsiString("AB1\r\n"));
        QCOMPARE(Gekappt(z), QStringLiteral("BC1"));
        const QString blatt = bild.lBlatt->text();
        QVERIFY(blatt.startsWith(QStringLiteral("<b>Zählen bis Unendlich</b>")));
        QVERIFY(bild.lBlatt->isVisible());
        QVERIFY(bild.lStatus->text().startsWith(QStringLiteral("Arbeitsblatt „Zählen")));

        // A round and a link cut in the picture, then all back and forward.
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QTest::mouseClick(&z, Qt::LeftButton, {}, ((z.Lage('A') + z.Lage('B')) / 2).toPoint());
        QCOMPARE(form.mRouten->Text(), AnsiString());
        QCOMPARE(Gekappt(z), QStringLiteral("AB1 BC1"));
        for (const QString& erwartet :
             {QStringLiteral("BC1"), QStringLiteral("BC1"), QStringLiteral("")}) {
            QTest::mouseClick(form.bZurueck, Qt::LeftButton);
            QCOMPARE(Gekappt(z), erwartet);
        }
        QCOMPARE(z.Netz().Verbindungen.size(), std::size_t{10});
        QVERIFY(bild.lBlatt->isHidden());
        QVERIFY(bild.lStatus->text().startsWith(QStringLiteral("Knoten anklicken")));
        for (const QString& erwartet :
             {QStringLiteral("BC1"), QStringLiteral("BC1"), QStringLiteral("AB1 BC1")}) {
            QTest::mouseClick(form.bVor, Qt::LeftButton);
            QCOMPARE(Gekappt(z), erwartet);
            QCOMPARE(bild.lBlatt->text(), blatt);
            QVERIFY(bild.lBlatt->isVisible());
        }
        // The same by the keys.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.mRouten->setFocus();
        Taste(kZurueck);
        Taste(kZurueck);
        Taste(kVor);
        QCOMPARE(Gekappt(z), QStringLiteral("BC1"));
        QCOMPARE(z.Netz().Verbindungen.size(), std::size_t{1});

        QTest::mouseClick(&z, Qt::LeftButton, {}, ((z.Lage('B') + z.Lage('C')) / 2).toPoint());
        QCOMPARE(form.mRouten->Text(), AnsiString("AB1\r\nBC1\r\n"));
        QCOMPARE(Gekappt(z), QString());
        QVERIFY(FMeldungen.isEmpty());
    }

    // The links list's right-click menu offers the scenario files and the
    // window's back and forward in place of the memo's own.
    void kontextmenueDerLinks()
    {
        TForm1& form = Fenster();
        QStringList gesehen;
        QTimer::singleShot(0, &form, [&] {
            if (auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menue->actions())
                    if (!a->isSeparator())
                        gesehen << (a->objectName().isEmpty() ? a->text() : a->objectName());
                menue->close();
            }
        });
        emit form.mRouten->customContextMenuRequested(QPoint(5, 5));
        QVERIFY2(gesehen.contains(QStringLiteral("aSpeichern")), qPrintable(gesehen.join(',')));
        QVERIFY(gesehen.contains(QStringLiteral("aLaden")));
        QVERIFY(gesehen.contains(QStringLiteral("aZurueck")));
        QVERIFY(gesehen.contains(QStringLiteral("edit-paste")));
        QVERIFY(!gesehen.contains(QStringLiteral("edit-undo")));
    }
};

QTEST_MAIN(TestWegtafelBedienung)
#include "tst_wegtafel_bedienung.moc"
