// The programs' answers on the terminal, and the start probe of the install check.
#include "platform/program.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>

using platform::ProgramInfo;

namespace {

// The fields hold the shown name, the command name that the help's "Aufruf: probe" line uses, and
// two lines of text that the help must contain.
const ProgramInfo kInfo{QStringLiteral("Probe"), QStringLiteral("probe"),
                        QStringLiteral("Probe – ein Programm zum Testen."),
                        QStringLiteral("Weitere Zeile.")};

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    // The first recognised option decides the answer. Qt's own options are skipped together with
    // their values, and near misses such as "--versionen", "-v" or a bare "help" give no answer.
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("answer"); // "version", "help" or "" for a normal start
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("version") << QStringList{"--version"} << "version";
        QTest::newRow("help") << QStringList{"--help"} << "help";
        QTest::newRow("short help") << QStringList{"-h"} << "help";
        QTest::newRow("first wins") << QStringList{"--version", "--help"} << "version";
        QTest::newRow("after Qt's options") << QStringList{"-style", "Fusion", "--help"} << "help";
        QTest::newRow("Qt's options alone") << QStringList{"-platform", "offscreen"} << "";
        QTest::newRow("unknown") << QStringList{"--versionen", "-v", "help"} << "";
    }
    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, answer);
        // An empty optional means a normal start with no text printed.
        const std::optional<QString> got = platform::commandLineAnswer(arguments, kInfo);
        if (answer.isEmpty())
            QVERIFY(!got);
        else
            QCOMPARE(*got, answer == "version" ? platform::versionText(kInfo)
                                               : platform::helpText(kInfo));
    }

    void versionNamesProgramAndRelease()
    {
        const QString text = platform::versionText(kInfo);
        // A single line: the name, a version of at least two dot-separated numbers, a suite name
        // in brackets, then a newline.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Probe \\d+\\.\\d+(\\.\\d+)* \\(Netzlehre\\)\\n$"))
                .match(text)
                .hasMatch(),
            qPrintable(text));
    }

    // German, both options named, one terminal screen.
    void helpFitsOneScreen()
    {
        const QString text = platform::helpText(kInfo);
        QVERIFY(text.startsWith(QStringLiteral("Aufruf: probe ")));
        for (const QString& part : {kInfo.summary, kInfo.details, QStringLiteral("--version"),
                                    QStringLiteral("--help"), QStringLiteral("zeigt diese Hilfe")})
            QVERIFY2(text.contains(part), qPrintable(part));
        // The bounds are a classic 24 by 80 terminal; text that ends in a newline gives one extra
        // empty element here.
        const QStringList lines = text.split(QLatin1Char('\n'));
        QVERIFY(lines.size() <= 24);
        for (const QString& line : lines)
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    // A box opened before the window is closed; the loop ends once the window shows.
    void probeClosesBoxesAndQuitsOnceTheWindowShows()
    {
        // The variable is removed right after arming, so only its value at arming time matters.
        qputenv("NETZLEHRE_STARTPROBE", "1");
        platform::armStartProbe();
        qunsetenv("NETZLEHRE_STARTPROBE");
        bool gaveUp = false;
        // After 30 s it closes any modal box and quits the loop, so a probe that never acts fails
        // the test instead of hanging; gaveUp records this.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&] {
            gaveUp = true;
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            QCoreApplication::quit();
        });
        guard.start(30000);

        QMessageBox box(QMessageBox::Information, QStringLiteral("Probe"),
                        QStringLiteral("Fehler: 2"));
        // Blocks until the probe closes the box.
        box.exec();
        QVERIFY(!gaveUp);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Fenster der Probe"));
        window.show();
        // Returns only when the probe quits the loop after the window has been shown.
        QCoreApplication::exec();
        QVERIFY(!gaveUp);
    }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
