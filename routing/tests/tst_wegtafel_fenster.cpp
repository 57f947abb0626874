// The window: its controls, their bindings and a round driven by clicks.

#include "fenster.h"
#include "uWegtafel.h"

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/tests/zoom_pruefung.h"
#include "platform/zoom.h"
#include "uNetzbild.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <memory>

using platform::AnsiString;

namespace {

// Ten links, each two node letters and a cost, each line ending in CRLF; nachDemStart expects
// exactly this text and a count of 10, and later tests compare against it to show the links
// survive clearing.
const AnsiString kStandardLinks =
    "AB1\r\nAD4\r\nAE3\r\nBC2\r\nBD2\r\nCG6\r\nDF2\r\nDG3\r\nEF7\r\nFG5\r\n";

// Joins the lines of a table with single spaces so a whole table compares as one string, for
// example the neighbour table of C as "B2 G6"; an empty table gives an empty string.
QString Zeilen(const platform::TStrings& tabelle)
{
    QStringList zeilen;
    for (int i = 0; i < tabelle.Count(); ++i)
        zeilen << platform::fromAnsi(tabelle.Get(i));
    return zeilen.join(QLatin1Char(' '));
}

// Gathers the three table memos of each node A to G, 21 in all, node by node, so tests can check
// every one is empty.
QList<platform::TMemo*> TabellenMemos(const TForm1& form)
{
    QList<platform::TMemo*> memos;
    for (char x = 'A'; x <= 'G'; ++x)
        memos << form.FNachbarn[x] << form.FRoutingTabelle[x] << form.FVerschickt[x];
    return memos;
}

} // namespace

// Each test either uses the shared window from Fenster, which cleanup hands to RaeumeAuf, or
// builds its own TForm1 that never gets shown.
class TestWegtafelFenster : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> FForm;
    // Filled with the messages that FangeMeldungen catches during one test; tests check it is
    // empty or holds exact texts.
    QStringList FMeldungen;

    // A window shown and active, as after start.
    TForm1& Fenster() { return ZeigeFenster(FForm); }

private slots:
    void initTestCase() { RichteProgrammEin(); }
    // Runs before every test: catch messages anew and wipe the saved settings, so nothing one test
    // saved carries over into the next.
    void init()
    {
        FangeMeldungen(FMeldungen);
        QSettings(QStringLiteral("Netzlehre"), QStringLiteral("Wegtafel")).clear();
    }
    void cleanup() { RaeumeAuf(FForm); }

    // For a projector: Ctrl++ up to 200 % (typed in the links list) doubles
    // every control and its font, Ctrl+0 brings back the window as built. The
    // links list's menu offers the same. The network picture follows: drawn
    // at twice the size, its nodes are where the mouse finds them.
    void zoom()
    {
        TForm1& form = Fenster();
        // rundgang types its keys into whichever widget has focus, so the links list must hold it
        // first; it returns an empty string when every check passed.
        form.mRouten->setFocus();
        const QString fehler = zoompruefung::rundgang(form);
        QVERIFY2(fehler.isEmpty(), qPrintable(fehler));

        QStringList texte;
        // The zero-delay timer only fires once the event loop runs, which happens while the
        // context menu is open inside the emit below; the lambda records all entries, triggers
        // Vergrößern and closes the menu. If no popup is active it returns, texte stays empty and
        // the checks after the emit fail.
        QTimer::singleShot(0, &form, [&] {
            auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menue)
                return;
            for (QAction* a : menue->actions()) {
                texte << a->text();
                if (a->text() == QStringLiteral("Vergrößern"))
                    a->trigger();
            }
            menue->close();
        });
        emit form.mRouten->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(texte.contains(QStringLiteral("Verkleinern")));
        QVERIFY(texte.contains(QStringLiteral("Originalgröße")));
        platform::Zoom* zoom = platform::Zoom::of(&form);
        // Expects a single Vergrößern to end at 125 percent; setting 200 directly then prepares
        // the picture test.
        QCOMPARE(zoom->percent(), 125);
        zoom->setPercent(200);

        // The picture opens at the current 200 percent: its drawing's minimum is 400 by 300, twice
        // the 200 by 150 it has again after Ctrl+0.
        form.bNetzbild->click();
        TNetzbild* bild = form.FNetzbild;
        QVERIFY(QTest::qWaitForWindowExposed(bild));
        TNetzZeichnung* z = bild->pZeichnung;
        QCOMPARE(z->minimumSize(), QSize(400, 300));
        QCOMPARE(bild->font(), zoompruefung::doppelt(QApplication::font()));
        // Lage gives A's place in unscaled coordinates; at 200 percent the node is drawn at twice
        // that, so the grab is sampled 22 pixels left of the doubled point.
        const QPointF a = z->Lage('A');
        const QImage aufnahme = z->grab().toImage();
        // The node's fill beside its letter where it stands at 200 %.
        QCOMPARE(aufnahme.pixelColor((a * 2).toPoint() - QPoint(22, 0)), QColor(0xe8, 0xe8, 0xe8));
        // Clicking the doubled point must hit A, proving hit testing follows the scaling.
        QTest::mouseClick(z, Qt::LeftButton, {}, (a * 2).toPoint());
        QCOMPARE(z->Gewaehlt(), std::optional<TKnoten>('A'));

        QTest::keyClick(bild, Qt::Key_0, Qt::ControlModifier); // from the picture's window too
        // The key went to the picture's window, but the form's Zoom object is the one that drops
        // to 100.
        QCOMPARE(zoom->percent(), 100);
        QCOMPARE(z->minimumSize(), QSize(200, 150));
        // A second click on A, now at its unscaled place, leaves no node chosen.
        QTest::mouseClick(z, Qt::LeftButton, {}, a.toPoint());
        QCOMPARE(z->Gewaehlt(), std::nullopt);
    }

    void nachDemStart()
    {
        TForm1& form = Fenster();
        QCOMPARE(form.windowTitle(), QStringLiteral("Wegtafel"));
        QCOMPARE(form.mRouten->Text(), kStandardLinks);
        QCOMPARE(form.mRouten->Count(), 10);
        // The links list has the focus right after start.
        QCOMPARE(QApplication::focusWidget(), form.mRouten);
        QCOMPARE(form.eInf->text(), QStringLiteral("16"));
        for (platform::TMemo* memo : TabellenMemos(form))
            QVERIFY2(memo->Text().empty(), qPrintable(memo->objectName()));
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form.pSchleife->frameShadow(), QFrame::Raised);
        QCOMPARE(form.pSchleife->frameShape(), QFrame::Panel);
        QCOMPARE(form.pos(), QPoint(198, 320));
    }

    // Gives each control's name, place, text and font size. The node columns start at x 250 and
    // step by 70, so G's column is at 670: its letter at 690 and its memos ending at 730, as
    // felderTragenIhreNamen checks.
    void steuerelemente_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("lage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("schrift"); // pixels, 0: the window's
        // Width 0: a label sized to its text.
        QTest::newRow("lLinks") << "lLinks" << QRect(41, 30, 0, 0) << "Links" << 16;
        QTest::newRow("lInf") << "lInf" << QRect(104, 30, 0, 0) << "Infinity" << 16;
        QTest::newRow("mRouten") << "mRouten" << QRect(28, 50, 60, 249) << "" << 0;
        QTest::newRow("bAlleLoeschen")
            << "bAlleLoeschen" << QRect(24, 552, 113, 25) << "Tabellen loeschen" << 0;
        QTest::newRow("bTakt") << "bTakt" << QRect(24, 312, 113, 25) << "RT-Update" << 0;
        QTest::newRow("eInf") << "eInf" << QRect(104, 50, 41, 21) << "16" << 0;
        QTest::newRow("pSchleife") << "pSchleife" << QRect(16, 344, 129, 201) << "" << 0;
        QTest::newRow("bNachbarn")
            << "bNachbarn" << QRect(8, 8, 113, 25) << "Links --> Nachbarn" << 0;
        QTest::newRow("bAlt") << "bAlt" << QRect(8, 40, 113, 25) << "Tabellen versenden" << 0;
        QTest::newRow("bRTLoeschen")
            << "bRTLoeschen" << QRect(8, 72, 113, 25) << "R-Tabellen loeschen" << 0;
        QTest::newRow("bDirekteRouten")
            << "bDirekteRouten" << QRect(8, 104, 113, 25) << "direkte Routen eintr." << 0;
        QTest::newRow("bInfo") << "bInfo" << QRect(8, 136, 113, 25) << "empf. Tabellen verarb."
                               << 0;
        QTest::newRow("bSortieren")
            << "bSortieren" << QRect(8, 168, 113, 25) << "R-Tabellen sortieren" << 0;
        QTest::newRow("FTitelNachbarn")
            << "FTitelNachbarn" << QRect(170, 50, 0, 0) << "Nachbarn" << 16;
        QTest::newRow("FTitelRoutingTabelle")
            << "FTitelRoutingTabelle" << QRect(170, 162, 0, 0) << "Routing-\ntabelle" << 16;
        QTest::newRow("FTitelVerschickt") << "FTitelVerschickt" << QRect(170, 374, 0, 0)
                                          << "Routing-\ntabelle,\nverschickt" << 16;
        int v = 250;
        for (char x = 'A'; x <= 'G'; ++x, v += 70) {
            const QString k(QLatin1Char{x});
            QTest::addRow("FKnoten[%c]", x)
                << "FKnoten[" + k + "]" << QRect(v + 20, 26, 0, 0) << k << 20;
            QTest::addRow("FNachbarn[%c]", x)
                << "FNachbarn[" + k + "]" << QRect(v, 50, 60, 100) << "" << 0;
            QTest::addRow("FRoutingTabelle[%c]", x)
                << "FRoutingTabelle[" + k + "]" << QRect(v, 162, 60, 200) << "" << 0;
            QTest::addRow("FVerschickt[%c]", x)
                << "FVerschickt[" + k + "]" << QRect(v, 374, 60, 200) << "" << 0;
        }
    }

    void steuerelemente()
    {
        QFETCH(QString, name);
        QFETCH(QRect, lage);
        QFETCH(QString, text);
        QFETCH(int, schrift);
        // A form that is never shown, so the places are as built, not as laid out after showing.
        TForm1 form;
        auto* w = form.findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->pos(), lage.topLeft());
        // A zero width in the data means the control must have exactly its size hint.
        if (lage.width() > 0)
            QCOMPARE(w->size(), lage.size());
        else
            QCOMPARE(w->size(), w->sizeHint());
        // Only labels, buttons and line edits have their text checked; the memo and frame rows
        // with empty text are checked for place and font only.
        if (auto* label = qobject_cast<QLabel*>(w))
            QCOMPARE(label->text(), text);
        else if (auto* button = qobject_cast<QPushButton*>(w))
            QCOMPARE(button->text(), text);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            QCOMPARE(edit->text(), text);
        // A non-zero pixel size means an own Arial font, not bold; zero means the control uses the
        // window's font unchanged.
        if (schrift) {
            QCOMPARE(w->font().pixelSize(), schrift);
            QCOMPARE(w->font().family(), QStringLiteral("Arial"));
            QVERIFY(!w->font().bold());
        } else {
            QCOMPARE(w->font(), form.font());
        }
    }

    void felderTragenIhreNamen()
    {
        TForm1 form;
        const QList<QWidget*> felder = {
            form.mRouten,         form.lLinks,         form.bAlleLoeschen,
            form.bTakt,           form.eInf,           form.lInf,
            form.pSchleife,       form.bNachbarn,      form.bAlt,
            form.bRTLoeschen,     form.bDirekteRouten, form.bInfo,
            form.bSortieren,      form.FTitelNachbarn, form.FTitelRoutingTabelle,
            form.FTitelVerschickt};
        // Each named member must be the child that findChild returns for its own object name, so
        // no two controls share a name.
        for (QWidget* w : felder)
            QCOMPARE(form.findChild<QWidget*>(w->objectName()), w);
        for (char x = 'A'; x <= 'G'; ++x) {
            QCOMPARE(form.FNachbarn[x]->objectName(), QStringLiteral("FNachbarn[%1]").arg(x));
            QCOMPARE(form.FKnoten[x]->text(), QString(QLatin1Char(x)));
        }
        QCOMPARE(form.FKnoten['G']->x(), 690);
        QCOMPARE(form.FVerschickt['G']->geometry().right() + 1, 730);
        // The last column lies fully inside the window.
        QVERIFY(form.rect().contains(form.FVerschickt['G']->geometry()));
    }

    void tabReihenfolge()
    {
        TForm1& form = Fenster();
        // 10 fixed controls, 21 table memos and 3 more give 34 tab stops.
        QStringList erwartet = {"mRouten",   "bAlleLoeschen", "bTakt",       "eInf",
                                "bNachbarn", "bAlt",          "bRTLoeschen", "bDirekteRouten",
                                "bInfo",     "bSortieren"};
        for (char x = 'A'; x <= 'G'; ++x)
            erwartet << QStringLiteral("FNachbarn[%1]").arg(x)
                     << QStringLiteral("FRoutingTabelle[%1]").arg(x)
                     << QStringLiteral("FVerschickt[%1]").arg(x);
        // The later controls follow; "Zurück" and "Vor" are disabled at start.
        erwartet << "bNetzbild"
                 << "bLinkState"
                 << "cbSplitHorizon";
        QStringList reihe;
        // Tabs exactly once per expected entry, starting from the links list; landing on mRouten
        // again afterwards proves the chain is a closed cycle with nothing else in it.
        for (int i = 0; i < erwartet.size(); ++i) {
            reihe << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(reihe, erwartet);
        QCOMPARE(QApplication::focusWidget(), form.mRouten);
    }

    void vierKlicksAufRTUpdate()
    {
        TForm1& form = Fenster();
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(form.bTakt, Qt::LeftButton);
        // One routing table per node, each entry being target, next hop and cost. Row A: C via B
        // costs 1+2=3, D via B costs 1+2=3 and beats the direct 4, G via B and D costs 1+2+3=6.
        const QStringList stand = {"BB1 CB3 DB3 EE3 FB5 GB6", "AA1 CC2 DD2 EA4 FD4 GD5",
                                   "AB3 BB2 DB4 EB6 FB6 GG6", "AB3 BB2 CB4 EB6 FF2 GG3",
                                   "AA3 BA4 CA6 DA6 FF7 GA9", "AD5 BD4 CD6 DD2 EE7 GG5",
                                   "AD6 BD5 CC6 DD3 ED9 FF5"};
        auto pruefe = [&] {
            for (char x = 'A'; x <= 'G'; ++x)
                QCOMPARE(Zeilen(*form.FRoutingTabelle[x]), stand[x - 'A']);
        };
        pruefe();
        // A fifth round changes nothing, so the tables have settled after four.
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        pruefe();
        QCOMPARE(Zeilen(*form.FNachbarn['C']), QStringLiteral("B2 G6"));
        // Once settled, what G sent equals its routing table.
        QCOMPARE(Zeilen(*form.FVerschickt['G']), stand[6]);
        QVERIFY(FMeldungen.isEmpty());

        // The six step buttons make the same round.
        QTest::mouseClick(form.bAlleLoeschen, Qt::LeftButton);
        // Four passes through the six steps in button order must reach the same tables as four
        // rounds of RT-Update.
        for (int i = 0; i < 4; ++i)
            for (QPushButton* b : {form.bNachbarn, form.bAlt, form.bRTLoeschen, form.bDirekteRouten,
                                   form.bInfo, form.bSortieren})
                QTest::mouseClick(b, Qt::LeftButton);
        pruefe();
    }

    void tabellenLoeschen()
    {
        TForm1& form = Fenster();
        form.eInf->setText(QStringLiteral("9"));
        // Two rounds fill the tables, so the clearing below has something to remove.
        form.bTaktClick();
        form.bTaktClick();
        QTest::mouseClick(form.bAlleLoeschen, Qt::LeftButton);
        // All 21 memos are empty, while the links, Infinity and the labels keep their text.
        for (platform::TMemo* memo : TabellenMemos(form))
            QVERIFY2(memo->Text().empty(), qPrintable(memo->objectName()));
        QCOMPARE(form.mRouten->Text(), kStandardLinks);
        QCOMPARE(form.eInf->text(), QStringLiteral("9"));
        QCOMPARE(form.FKnoten['D']->text(), QStringLiteral("D"));
        QCOMPARE(form.FTitelNachbarn->text(), QStringLiteral("Nachbarn"));
    }

    // The memo loses the focus to the button before the button's click runs:
    // step 1 would report the empty line if it came first.
    void klickBereinigtErstDieLinks()
    {
        TForm1& form = Fenster();
        // Sets the text directly, so the focus stays on the links list until the click moves it.
        form.mRouten->SetText("AB1\r\n\r\nBC2\r\n");
        QCOMPARE(QApplication::focusWidget(), form.mRouten);
        QTest::mouseClick(form.bNachbarn, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form.bNachbarn);
        // The empty line is gone and B's neighbours come from the two remaining links.
        QCOMPARE(form.mRouten->Text(), AnsiString("AB1\r\nBC2\r\n"));
        QCOMPARE(Zeilen(*form.FNachbarn['B']), QStringLiteral("A1 C2"));
        QVERIFY2(FMeldungen.isEmpty(), qPrintable(FMeldungen.join(QLatin1Char('|'))));
    }

    void fehlerWirdGezeigtUndDasFensterBleibtBenutzbar()
    {
        TForm1& form = Fenster();
        // A preset entry for A shows, after the failed round, what happened before the failure.
        form.FRoutingTabelle['A']->SetText("DD1\r\n");
        // The trailing space alone makes Infinity fail to convert to an integer.
        form.eInf->setText(QStringLiteral("16 "));
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        QCOMPARE(FMeldungen, QStringList{"'16 ' ist kein gültiger Integerwert."});
        // Steps 1 to 3 ran, step 4 stopped at its first comparison.
        QCOMPARE(Zeilen(*form.FNachbarn['A']), QStringLiteral("B1 D4 E3"));
        // The preset entry reached FVerschickt, and A's routing table was emptied before the
        // failure.
        QCOMPARE(Zeilen(*form.FVerschickt['A']), QStringLiteral("DD1"));
        QCOMPARE(form.FRoutingTabelle['A']->Text(), AnsiString());

        form.eInf->setText(QStringLiteral("16"));
        QTest::mouseClick(form.bTakt, Qt::LeftButton);
        // With a valid Infinity the next round raises no further message and fills A's table with
        // its direct routes from the links.
        QCOMPARE(FMeldungen.size(), 1);
        QCOMPARE(Zeilen(*form.FRoutingTabelle['A']), QStringLiteral("BB1 DD4 EE3"));
        QVERIFY(form.isVisible());

        // A neighbour line naming an unknown node makes direct routes fail with its own message.
        form.FNachbarn['A']->SetText("Q1\r\n");
        QTest::mouseClick(form.bDirekteRouten, Qt::LeftButton);
        QCOMPARE(FMeldungen.last(), QStringLiteral("'Q1': 'Q' ist kein Knoten (A bis G)"));
    }

    // Called directly, the round lets the error escape and runs no further step.
    void rtUpdateEndetBeimFehlerhaftenSchritt()
    {
        // Called without the button, no message is caught, so the EConvertError reaches the try
        // block.
        TForm1 form;
        // The third link has x where its cost belongs.
        form.mRouten->SetText("AC2\r\nAB1\r\nBCx\r\n");
        form.FRoutingTabelle['B']->SetText("DD1\r\n");
        QString meldung;
        try {
            form.bTaktClick();
        } catch (const platform::EConvertError& e) {
            meldung = e.Message();
        }
        QCOMPARE(meldung, QStringLiteral("'x' ist kein gültiger Integerwert"));
        // Direct routes of A in link order, unsorted; nothing learned from B.
        QCOMPARE(Zeilen(*form.FRoutingTabelle['A']), QStringLiteral("CC2 BB1"));
        // B's preset entry DD1 is gone, and B holds only the route back to A.
        QCOMPARE(Zeilen(*form.FRoutingTabelle['B']), QStringLiteral("AA1"));
        QVERIFY(FMeldungen.isEmpty());
    }

    void schliessenGibtAllesFrei()
    {
        auto form = std::make_unique<TForm1>();
        // QPointer becomes null when its widget is deleted, so the pointers show what each step
        // freed.
        QList<QPointer<QWidget>> knotenWeise;
        for (char x = 'A'; x <= 'G'; ++x)
            knotenWeise << form->FKnoten[x] << form->FNachbarn[x] << form->FRoutingTabelle[x]
                        << form->FVerschickt[x];
        const QList<QPointer<QWidget>> titel = {form->FTitelNachbarn, form->FTitelRoutingTabelle,
                                                form->FTitelVerschickt};
        // FormDestroy deletes the 28 per-node widgets but leaves the three column titles.
        form->FormDestroy();
        for (const auto& w : knotenWeise)
            QVERIFY(w.isNull());
        for (const auto& w : titel)
            QVERIFY(!w.isNull());
        // Only destroying the form itself frees the titles.
        form.reset();
        for (const auto& w : titel)
            QVERIFY(w.isNull());
    }

    // Whatever is typed into a table or into Infinity, the window's memos go
    // through every step without a crash; errors are shown and the window runs on.
    void feindseligeEingabenImFenster()
    {
        TForm1& form = Fenster();
        // Inputs include empty text, bytes outside ASCII, lone CR and LF, a cost beyond int, the
        // int minimum, control bytes, 3000 characters and a mix of valid and broken lines.
        const std::vector<AnsiString> texte = {"",
                                               "A",
                                               "\xFF\xFE"
                                               "1",
                                               "ab1",
                                               "AB\r1\rC",
                                               "A\nB",
                                               "GG99999999999",
                                               "AB-2147483648",
                                               "\x01\x02\x7F",
                                               AnsiString(3000, 'C'),
                                               "BB1\r\n\r\nCC\r\nDD-1\r\n"};
        QList<QPushButton*> knoepfe = {form.bNachbarn,      form.bAlt,         form.bRTLoeschen,
                                       form.bDirekteRouten, form.bInfo,        form.bSortieren,
                                       form.bTakt,          form.bAlleLoeschen};
        // Each pass rotates the inputs, so every text also lands in the other memos and in
        // Infinity in other passes.
        for (std::size_t i = 0; i < texte.size(); ++i) {
            const AnsiString& text = texte[i];
            for (char x = 'A'; x <= 'G'; ++x) {
                // Two different inputs are joined as separate lines, so broken and valid lines
                // meet in one table.
                form.FNachbarn[x]->SetText(text + "\r\n" + texte[(i + 1) % texte.size()]);
                form.FRoutingTabelle[x]->SetText(texte[(i + 2) % texte.size()] + "\r\n" + text);
                form.FVerschickt[x]->SetText(text);
            }
            // Infinity is a QString field, so the bytes go through fromAnsi first.
            form.eInf->setText(platform::fromAnsi(texte[(i + 3) % texte.size()]));
            // The standard links stay in front, so the extra text arrives as more links.
            form.mRouten->SetText(kStandardLinks + text);
            // All eight buttons run in turn on the same state, so each step also meets what an
            // earlier step left behind after an error.
            for (QPushButton* b : knoepfe)
                b->click();
            QVERIFY(form.isVisible());
        }
        // At least one of these inputs must have caused a shown error.
        QVERIFY(!FMeldungen.isEmpty());
    }
};

// QTEST_MAIN supplies main and the application object; the moc include is needed because a
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestWegtafelFenster)
#include "tst_wegtafel_fenster.moc"
