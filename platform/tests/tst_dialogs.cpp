/*
 * Tests the dialog helpers: errorDisplayText adding a closing full stop, guarded turning a thrown
 * exception into one error message, makeMessageBox building a box named after the application,
 * ShowMessage opening a real modal box, and installGermanQtTexts translating Qt's own widget
 * texts. The presenter set by setMessagePresenter is process-wide state, so cleanup clears it
 * after each test. The modal test closes its box from a timer, because ShowMessage returns only
 * once the box is closed.
 */
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace platform;

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function, so no presenter that captures a finished test's locals stays
    // installed for the next test.
    void cleanup() { setMessagePresenter({}); }

    // The rows expect a full stop after a letter, a digit, an umlaut or a slash, but none after a
    // closing quote, an exclamation mark or an existing full stop; empty text stays empty.
    void fullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Fehler"
                                << "Fehler.";
        QTest::newRow("apostrophe") << "'x'"
                                    << "'x'";
        QTest::newRow("exclamation") << "Halt!"
                                     << "Halt!";
        QTest::newRow("full stop") << "Ende."
                                   << "Ende.";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("digit") << "Fehler: 2"
                               << "Fehler: 2.";
        QTest::newRow("umlaut") << "grün"
                                << "grün.";
        QTest::newRow("empty") << ""
                               << "";
    }

    void fullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorDisplayText(message), shown);
    }

    void guardedShowsErrorAndKeepsWhatWasDone()
    {
        QList<QPair<MessageKind, QString>> shown;
        // Records each kind and text instead of showing anything, so the checks read the list
        // directly.
        setMessagePresenter([&](MessageKind k, const QString& t) { shown.append({k, t}); });
        int steps = 0;
        // The increment before the throw stays done, steps ends at 1, and the exception does not
        // leave guarded.
        guarded([&] {
            ++steps;
            throw EConvertError(QStringLiteral("'x' ist kein gültiger Integerwert"));
        });
        QCOMPARE(steps, 1);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].first, MessageKind::Error);
        // The message reaches the presenter with the full stop added, as errorDisplayText adds it.
        QCOMPARE(shown[0].second, QStringLiteral("'x' ist kein gültiger Integerwert."));
    }

    void errorBoxLooksLikeTheProgramsOwn()
    {
        QApplication::setApplicationName(QStringLiteral("Scheinblick"));
        // The box is returned unshown and owned by the caller, and the unique_ptr deletes it at
        // the end of the test.
        std::unique_ptr<QMessageBox> box(
            makeMessageBox(MessageKind::Error, QStringLiteral("Text.")));
        QCOMPARE(box->windowTitle(), QStringLiteral("Scheinblick"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->text(), QStringLiteral("Text."));
    }

    void modalBoxIsShownAndClosed()
    {
        // Whatever modal window opens is looked at and closed from the event
        // loop it runs, as a user would; the checks come after it has closed,
        // so a failing one cannot leave it open.
        QString shownText;
        QString shownTitle;
        // Repeats every millisecond while ShowMessage blocks; ticks that come before the box is
        // open find no modal widget and do nothing.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                shownText = box->text();
                shownTitle = box->windowTitle();
            }
            modal->close();
        });
        closer.start(1);
        QApplication::setApplicationName(QStringLiteral("Bitlauf"));
        // Returns only after the timer has closed the box.
        ShowMessage(QStringLiteral("Fehler: 2"));
        // Stopped so that it closes no windows opened by later tests.
        closer.stop();
        // The text is expected without an added full stop, unlike what errorDisplayText gives for
        // the same message.
        QCOMPARE(shownText, QStringLiteral("Fehler: 2"));
        QCOMPARE(shownTitle, QStringLiteral("Bitlauf"));
    }

    // Qt's own texts in a window of ours are German: a field's context menu
    // and the buttons of a question.
    void qtSpeaksGerman()
    {
        // On Windows QSKIP leaves the function, so QFAIL is reached only on other platforms.
        if (!installGermanQtTexts(*qApp)) {
#ifdef _WIN32
            QSKIP("Qt's German texts are not beside this test");
#endif
            QFAIL("Qt's German texts are not installed");
        }
        QLineEdit feld;
        std::unique_ptr<QMenu> menue(feld.createStandardContextMenu());
        QStringList texte;
        for (const QAction* a : menue->actions())
            texte << a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        QVERIFY2(texte.contains(QStringLiteral("Einfügen")), qPrintable(texte.join(u'|')));
        QVERIFY2(texte.contains(QStringLiteral("Alles auswählen")), qPrintable(texte.join(u'|')));
        QInputDialog frage;
        frage.show();
        // The OK and Cancel buttons are found among the dialog's child widgets.
        const QDialogButtonBox* knoepfe = frage.findChild<QDialogButtonBox*>();
        QVERIFY(knoepfe);
        QCOMPARE(knoepfe->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Abbrechen"));
        QCOMPARE(knoepfe->button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')),
                 QStringLiteral("OK"));
    }
};

// Creates the application object and runs every private slot as a test, with cleanup after each
// one.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
