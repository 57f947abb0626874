/*
 * Drives the main window TForm1 as a user would: text typed into Edit1 and Edit2, a click on
 * Button1, then the result lines in Label2 to Label6 and the colour of Label5 are compared. init
 * clears the stored settings and routes every message the window shows into FShown, so a test can
 * assert what was reported; cleanup restores the default presenter. Further tests cover a failed
 * check keeping the last result, pasting and dropping a whole serial number, and zooming, whose
 * positions follow from the built layout.
 */
#include "banknote/Scheinblick.h"

#include "seriennummern.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/tests/zoom_pruefung.h"
#include "platform/zoom.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using scheinblick::TForm1;

namespace {

// Types text key by key; keys beyond ASCII go in as key events with their text.
void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QColor background(const QLabel* label)
{
    // The colour behind a label is its palette entry for its background role, which is what gets
    // painted because the result labels fill their background.
    return label->palette().color(label->backgroundRole());
}

} // namespace

class TestScheinblick : public QObject
{
    Q_OBJECT

    QStringList FShown;

    // Types into the fields and presses the button, as a user would.
    void check(TForm1& form, const QString& letter, const QString& digits)
    {
        // Clearing first matters: Edit1 takes one character, so typing into a filled field would
        // keep the old letter.
        form.Edit1->clear();
        form.Edit2->clear();
        type(form.Edit1, letter);
        type(form.Edit2, digits);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    }

private slots:
    void init()
    {
        FShown.clear();
        // The name and the cleared QSettings store keep anything an earlier test or run saved from
        // changing the window built next.
        QApplication::setApplicationName(QStringLiteral("Scheinblick"));
        QSettings(QStringLiteral("Netzlehre"), QStringLiteral("Scheinblick")).clear();
        // Messages are recorded, not shown, so no dialog blocks the test and each test starts with
        // an empty FShown.
        platform::setMessagePresenter(
            [this](platform::MessageKind, const QString& text) { FShown.append(text); });
    }
    // An empty function restores the presenter the program would otherwise use.
    void cleanup() { platform::setMessagePresenter({}); }

    void window()
    {
        TForm1 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Scheinblick-Prüfer"));
        QCOMPARE(form.Button1->text(), QStringLiteral("Prüfen"));
        QCOMPARE(form.Label1->text(), QStringLiteral("Bitte die Seriennummer eingeben:"));
        QCOMPARE(form.Edit1->maxLength(), 1);
        QCOMPARE(form.Edit2->maxLength(), 11);
        // The number field's built geometry; the zoom test expects it again after Ctrl+0.
        QCOMPARE(form.Edit2->geometry(), QRect(200, 16, 81, 21));
        // 165, 85 is the codes line's place as built; seriesInTurn and zoom come back to it for
        // the first series.
        QCOMPARE(form.Label3->geometry().topLeft(), QPoint(165, 85));
        QVERIFY(!form.Button1->isDefault() && !form.Button1->autoDefault());
        // The labels carry their member names as object names, which originLabel relies on for its
        // lookups and its failure texts.
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label5")), form.Label5);
        for (const QLabel* label : {form.Label2, form.Label3, form.Label4, form.Label5}) {
            QVERIFY(label->text().isEmpty());
            QVERIFY(label->autoFillBackground());
        }
        // Tab order runs letter field, number field, button.
        QCOMPARE(form.Edit1->nextInFocusChain(), form.Edit2);
        QCOMPARE(form.Edit2->nextInFocusChain(), form.Button1);
    }

    void verdict_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QString>("label3");
        QTest::addColumn<QString>("label4");
        QTest::addColumn<QString>("label5");
        QTest::addColumn<bool>("valid");
        // The typed x is shown as X, whose code 88 stands in front of the digits; all thirteen
        // digits sum to 62 and the code is invalid.
        QTest::newRow("worked example, invalid") << "x"
                                                 << "12345678901"
                                                 << "X"
                                                 << "8812345678901"
                                                 << "8+8+1+2+3+4+5+6+7+8+9+0+1 = 62"
                                                 << "Der Code X12345678901 ist ungültig!" << false;
        // Raising the last digit by one raises the sum to 63 and the code becomes valid; the valid
        // sums in these rows, 63 and 18, are multiples of nine, the invalid ones are not.
        QTest::newRow("worked example, valid") << "x"
                                               << "12345678902"
                                               << "X"
                                               << "8812345678902"
                                               << "8+8+1+2+3+4+5+6+7+8+9+0+2 = 63"
                                               << "Der Code X12345678902 ist gültig!" << true;
        // Ä goes in as a non-ASCII key and gives the three-digit code 196, so the codes line is
        // 1961 and the sum 17.
        QTest::newRow("umlaut has three digits") << "ä"
                                                 << "1"
                                                 << "Ä"
                                                 << "1961"
                                                 << "1+9+6+1 = 17"
                                                 << "Der Code Ä1 ist ungültig!" << false;
        // A digit in the letter field is taken as a character: 5 has code 53, giving 534.
        QTest::newRow("digit as letter") << "5"
                                         << "4"
                                         << "5"
                                         << "534"
                                         << "5+3+4 = 12"
                                         << "Der Code 54 ist ungültig!" << false;
        QTest::newRow("leading zeros") << "X"
                                       << "00000000002"
                                       << "X"
                                       << "8800000000002"
                                       << "8+8+0+0+0+0+0+0+0+0+0+0+2 = 18"
                                       << "Der Code X00000000002 ist gültig!" << true;
        // Without digits only the letter's code is summed: 8+8 = 16.
        QTest::newRow("no digits, X") << "X"
                                      << ""
                                      << "X"
                                      << "88"
                                      << "8+8 = 16"
                                      << "Der Code X ist ungültig!" << false;
    }

    void verdict()
    {
        QFETCH(QString, letter);
        QFETCH(QString, digits);
        QFETCH(QString, edit1);
        QFETCH(QString, label3);
        QFETCH(QString, label4);
        QFETCH(QString, label5);
        QFETCH(bool, valid);
        TForm1 form;
        check(form, letter, digits);
        QVERIFY(FShown.isEmpty());
        QCOMPARE(form.Edit1->text(), edit1);
        // Label2 joins the letter as shown with the digits as typed.
        QCOMPARE(form.Label2->text(), edit1 + digits);
        QCOMPARE(form.Label3->text(), label3);
        QCOMPARE(form.Label4->text(), label4);
        QCOMPARE(form.Label5->text(), label5);
        // Pure green for a valid code, pure red otherwise.
        QCOMPARE(background(form.Label5), valid ? QColor(0, 255, 0) : QColor(255, 0, 0));
        QVERIFY(form.Label5->width() > 11);
    }

    void onlyHQZValidWithoutDigits()
    {
        TForm1 form;
        QString valid;
        for (char c = 'A'; c <= 'Z'; ++c) {
            check(form, QString(QLatin1Char(c)), QString());
            // With no digits the codes line is the letter's code alone; H, Q and Z, codes 72, 81
            // and 90, are the only letters of A–Z that pass.
            if (form.Label5->text().endsWith(QStringLiteral(" ist gültig!")))
                valid += QLatin1Char(c);
        }
        QCOMPARE(valid, QStringLiteral("HQZ"));
    }

    void failedConversionKeepsPreviousResult_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("message");
        // Each number makes the integer conversion of the codes line fail; the message quotes that
        // line, 88 followed by the digits, and ends with a full stop.
        QTest::newRow("trailing blank") << "1 "
                                        << "'881 ' is not a valid integer value.";
        QTest::newRow("letter inside") << "12a4"
                                       << "'8812a4' is not a valid integer value.";
        QTest::newRow("sign") << "-1"
                              << "'88-1' is not a valid integer value.";
    }

    void failedConversionKeepsPreviousResult()
    {
        QFETCH(QString, digits);
        QFETCH(QString, message);
        TForm1 form;
        // A valid check first, so the test can see which lines survive the failing one.
        check(form, "x", "12345678902");
        check(form, "x", digits);
        QCOMPARE(FShown, QStringList{message});
        QCOMPARE(form.Edit1->text(), QStringLiteral("X"));
        QCOMPARE(form.Label2->text(), QStringLiteral("X") + digits);
        // The fields, Label2 and the codes line already show the new input, while the sum, verdict
        // and colour stay from the valid check.
        QCOMPARE(form.Label3->text(), QStringLiteral("88") + digits);
        QCOMPARE(form.Label4->text(), QStringLiteral("8+8+1+2+3+4+5+6+7+8+9+0+2 = 63"));
        QCOMPARE(form.Label5->text(), QStringLiteral("Der Code X12345678902 ist gültig!"));
        QCOMPARE(background(form.Label5), QColor(0, 255, 0));

        // The window stays usable, and the next check recolours.
        check(form, "x", "12345678901");
        // The later successful check adds no message.
        QCOMPARE(FShown.size(), 1);
        QCOMPARE(form.Label4->text(), QStringLiteral("8+8+1+2+3+4+5+6+7+8+9+0+1 = 62"));
        QCOMPARE(background(form.Label5), QColor(255, 0, 0));
    }

    void emptyLetterIsReportedAndKeepsLabels()
    {
        TForm1 form;
        check(form, "x", "12345678902");
        // An empty letter is reported; Label2 then holds just the digits, while the codes line and
        // verdict stay from before.
        check(form, "", "1");
        QCOMPARE(FShown,
                 QStringList{QStringLiteral("Please enter the letter of the serial number.")});
        QCOMPARE(form.Label2->text(), QStringLiteral("1"));
        QCOMPARE(form.Label3->text(), QStringLiteral("8812345678902"));
        QCOMPARE(form.Label5->text(), QStringLiteral("Der Code X12345678902 ist gültig!"));
        // Q with no digits has code 81 and passes, so checking works again after the report.
        check(form, "q", "");
        QCOMPARE(form.Label5->text(), QStringLiteral("Der Code Q ist gültig!"));
    }

    void originLabel()
    {
        TForm1 form;
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label6")), form.Label6);
        QVERIFY(form.Label6->text().isEmpty());
        QCOMPARE(form.Label6->font(), form.font());
        QVERIFY(form.Label6->autoFillBackground());
        // The origin label sits right of the button and ends inside the window.
        QVERIFY(form.Label6->x() > form.Button1->geometry().right());
        QVERIFY(form.Label6->geometry().right() < form.width());

        // The longest printer's name fits, and no line of the working,
        // at its widest, reaches into the label.
        check(form, "N", "A1234567890");
        QCOMPARE(
            form.Label6->text(),
            QStringLiteral("Druckerei: Oesterreichische Banknoten- und Sicherheitsdruck, Wien"));
        // heightForWidth gives the height the wrapped text needs at the label's width, which must
        // fit the height it was given.
        QVERIFY(form.Label6->heightForWidth(form.Label6->width()) <= form.Label6->height());
        for (const QLabel* label : {form.Label2, form.Label3, form.Label4, form.Label5})
            QVERIFY2(!label->geometry().intersects(form.Label6->geometry()),
                     qPrintable(label->objectName()));
    }

    // The same rows serialNumberRows gives the Pruefung test, now through the fields and labels.
    void bothSeries_data() { serialNumberRows(); }

    void bothSeries()
    {
        QFETCH(QString, letter);
        QFETCH(QString, number);
        QFETCH(QString, field1);
        QFETCH(QString, field2);
        QFETCH(QString, codes);
        QFETCH(QString, sum);
        QFETCH(bool, valid);
        QFETCH(QString, origin);
        TForm1 form;
        check(form, letter, number);
        QVERIFY(FShown.isEmpty());
        // The fields show the normalised values the check left, not what was typed.
        QCOMPARE(form.Edit1->text(), field1);
        QCOMPARE(form.Edit2->text(), field2);
        QCOMPARE(form.Label2->text(), field1 + field2);
        QCOMPARE(form.Label3->text(), codes);
        QCOMPARE(form.Label4->text(), sum);
        QCOMPARE(form.Label5->text(),
                 QStringLiteral("Der Code ") + field1 + field2 +
                     (valid ? QStringLiteral(" ist gültig!") : QStringLiteral(" ist ungültig!")));
        QCOMPARE(background(form.Label5), valid ? QColor(0, 255, 0) : QColor(255, 0, 0));
        QCOMPARE(form.Label6->text(), origin);
        // The digits of the line of codes stand under those of the line above.
        const auto extraCharacters = codes.size() - (field1 + field2).size();
        // A letter's code is longer than the letter, so the codes line moves left 11 pixels per
        // extra character: X09537222701 becomes 8809537222701, one longer, 11 pixels; UC7098195133
        // becomes 85677098195133, two longer, 22 pixels.
        QCOMPARE(form.Label2->x() - form.Label3->x(), 11 * extraCharacters);
    }

    void seriesInTurn()
    {
        TForm1 form;
        check(form, "U", "C7098195133");
        // Both places put Label2 at 176, 154 plus 22 for the Europa series and 165 plus 11 for the
        // first, so the second check must move Label3 back rather than keep the earlier place.
        QCOMPARE(form.Label3->x(), 154);
        check(form, "X", "09537222701");
        QCOMPARE(form.Label3->x(), 165);
        // The origin line switches table with the series.
        QCOMPARE(form.Label6->text(), QStringLiteral("Ausgabeland: Deutschland"));
    }

    void failureEmptiesOrigin_data() { failingRows(); }

    void failureEmptiesOrigin()
    {
        QFETCH(QString, letter);
        QFETCH(QString, number);
        QFETCH(QString, field1);
        QFETCH(QString, field2);
        QFETCH(QString, message);
        TForm1 form;
        // A valid Europa check first, with sum 72 and a printer origin, so the failure shows what
        // it clears and what it keeps.
        check(form, "u", "c7098195133");
        check(form, letter, number);
        // The window shows the check's message with a full stop added.
        QCOMPARE(FShown, QStringList{message + QLatin1Char('.')});
        QCOMPARE(form.Edit1->text(), field1);
        QCOMPARE(form.Edit2->text(), field2);
        QCOMPARE(form.Label2->text(), field1 + field2);
        // Only the origin is emptied; the sum, verdict and colour keep the earlier result.
        QVERIFY(form.Label6->text().isEmpty());
        QCOMPARE(form.Label4->text(), QStringLiteral("8+5+6+7+7+0+9+8+1+9+5+1+3+3 = 72"));
        QCOMPARE(form.Label5->text(), QStringLiteral("Der Code UC7098195133 ist gültig!"));
        QCOMPARE(background(form.Label5), QColor(0, 255, 0));
    }

    void pastedWholeNumberIsChecked()
    {
        TForm1 form;
        form.Edit2->setText(QStringLiteral("7"));
        QGuiApplication::clipboard()->setText(QStringLiteral("uc 7098 1951 33"));
        // Pasting a whole number into the letter field splits it: spaces dropped, case kept, the
        // first letter stays in Edit1 and the rest replaces Edit2's 7.
        QTest::keySequence(form.Edit1, QKeySequence::Paste);
        QCOMPARE(form.Edit1->text(), QStringLiteral("u"));
        QCOMPARE(form.Edit2->text(), QStringLiteral("c7098195133"));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        // Upper case comes only with the check.
        QCOMPARE(form.Label2->text(), QStringLiteral("UC7098195133"));
        QCOMPARE(form.Label5->text(), QStringLiteral("Der Code UC7098195133 ist gültig!"));
        QCOMPARE(form.Label6->text(), QStringLiteral("Druckerei: Banque de France, Chamalières"));
    }

    void pasteOfOtherTextAsBefore()
    {
        TForm1 form;
        form.Edit2->setText(QStringLiteral("7"));
        // Ten digits give no split, so the paste is an ordinary one: the one-character limit keeps
        // X and Edit2 is untouched.
        QGuiApplication::clipboard()->setText(QStringLiteral("X0953722270"));
        QTest::keySequence(form.Edit1, QKeySequence::Paste);
        QCOMPARE(form.Edit1->text(), QStringLiteral("X"));
        QCOMPARE(form.Edit2->text(), QStringLiteral("7"));
    }

    void pasteFromContextMenu()
    {
        TForm1 form;
        QGuiApplication::clipboard()->setText(QStringLiteral("X 0953 7222 701"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                                form.Edit1->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(form.Edit1, &event);
        // The line edit's standard menu is its child while open.
        auto* menu = form.Edit1->findChild<QMenu*>();
        QVERIFY(menu);
        QAction* paste = nullptr;
        for (QAction* action : menu->actions()) {
            // Qt's action text carries a mnemonic and may carry the shortcut after it, hence the
            // prefix match.
            if (action->text().startsWith(QStringLiteral("&Paste")))
                paste = action;
        }
        QVERIFY(paste);
        paste->trigger();
        // Closing the menu leaves no popup behind.
        menu->close();
        QCOMPARE(form.Edit1->text(), QStringLiteral("X"));
        QCOMPARE(form.Edit2->text(), QStringLiteral("09537222701"));
    }

    void dropWholeNumber()
    {
        TForm1 form;
        QMimeData data;
        data.setText(QStringLiteral("UC7098195133"));
        // A drop reaches only a widget that took the drag as it entered.
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Edit1, &enter);
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Edit1, &drop);
        // The drop is taken and split like a paste.
        QVERIFY(drop.isAccepted());
        QCOMPARE(form.Edit1->text(), QStringLiteral("U"));
        QCOMPARE(form.Edit2->text(), QStringLiteral("C7098195133"));
    }

    // For a projector: Ctrl++ up to 200 % doubles every control and its font,
    // Ctrl+0 brings back the window as built. The letter field's menu offers
    // the same; the result lines keep their columns and their text whole.
    void zoom()
    {
        TForm1 form;
        // The window must be shown and active for key shortcuts and the zoom walk to reach it.
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // rundgang returns an empty string when every step holds, otherwise a text naming the
        // failure, which QVERIFY2 prints.
        const QString fehler = zoompruefung::rundgang(form);
        QVERIFY2(fehler.isEmpty(), qPrintable(fehler));

        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                                form.Edit1->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(form.Edit1, &event);
        auto* menu = form.Edit1->findChild<QMenu*>();
        QVERIFY(menu);
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        // The last six entries: a separator with empty text, the three zoom actions, another
        // separator, Hilfe.
        QCOMPARE(
            texts.mid(texts.size() - 6),
            QStringList({QString(), QStringLiteral("Vergrößern"), QStringLiteral("Verkleinern"),
                         QStringLiteral("Originalgröße"), QString(), QStringLiteral("Hilfe")}));
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Vergrößern"))
                action->trigger();
        menu->close();
        platform::Zoom* zoom = platform::Zoom::of(&form);
        // After one Vergrößern the zoom reads 125 %.
        QCOMPARE(zoom->percent(), 125);

        check(form, QStringLiteral("U"), QStringLiteral("C7098195133")); // Europa series
        QCOMPARE(form.Label3->pos(), QPoint(193, 106));                  // 154, 85 at 125 %
        zoom->setPercent(200);
        // At 200 % the Europa place 154, 85 doubles.
        QCOMPARE(form.Label3->pos(), QPoint(308, 170));
        check(form, QStringLiteral("X"), QStringLiteral("09537222701")); // first series
        // The first series' place, 165 at 100 %, doubles to 330 while y stays.
        QCOMPARE(form.Label3->pos(), QPoint(330, 170));
        // No label is narrower than its text needs, so nothing is cut at 200 %.
        for (QLabel* label : {form.Label2, form.Label3, form.Label4, form.Label5})
            QVERIFY(label->width() >= label->sizeHint().width());

        // Ctrl+0 sent to the window restores the built layout: the first-series place 165, 85 and
        // every label at its size hint.
        QTest::keyClick(&form, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(form.Label3->pos(), QPoint(165, 85));
        for (QLabel* label : {form.Label2, form.Label3, form.Label4, form.Label5})
            QCOMPARE(label->size(), label->sizeHint());
        QCOMPARE(form.Edit2->geometry(), QRect(200, 16, 81, 21));
    }

    void conversionErrorEscapesADirectCall()
    {
        TForm1 form;
        form.Edit1->setText(QStringLiteral("A"));
        form.Edit2->setText(QStringLiteral("1 2"));
        // Called directly, Button1Click lets the conversion error out; the mouse click reports it
        // through the message presenter instead, as the earlier tests show.
        QVERIFY_THROWS_EXCEPTION(platform::EConvertError, form.Button1Click());
    }
};

// Widgets need a full QApplication, unlike the check's test.
QTEST_MAIN(TestScheinblick)
#include "tst_scheinblick.moc"
