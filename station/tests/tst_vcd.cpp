// Recordings as VCD files: what is written reads back the same, the tools
// that people use read it, files of other tools open, and damaged files say
// what is wrong and where.

// First: its helpers name things "slots", which Qt's headers make a keyword.
#include "zweistationen.h"

#include "platform/exceptions.h"
#include "uVcd.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using linienbau::kMs;
using station::Flanke;
using station::Zeit;
using zweistationen::Aufbau;
using zweistationen::kT;
using zweistationen::text;

namespace {

std::vector<Flanke> verschoben(std::vector<Flanke> f, Zeit um)
{
    for (Flanke& x : f)
        x.zeit += um;
    return f;
}

void vergleicheFlanken(const std::vector<Flanke>& ist, const std::vector<Flanke>& soll)
{
    QCOMPARE(ist.size(), soll.size());
    for (std::size_t i = 0; i < ist.size(); ++i) {
        QCOMPARE(ist[i].zeit, soll[i].zeit);
        QCOMPARE(ist[i].pegel, soll[i].pegel);
    }
}

} // namespace

class TestVcd : public QObject
{
    Q_OBJECT

private slots:
    void rundreise();
    void werkzeugeLesenSie_data();
    void werkzeugeLesenSie();
    void fremdeDatei();
    void kaputt_data();
    void kaputt();
    void keineGewoehnlicheDatei_data();
    void keineGewoehnlicheDatei();
};

// Record → file → record: the same levels at every instant, each slot's and
// the whole line's, and the same frames read from them.
void TestVcd::rundreise()
{
    Aufbau aufbau;
    const station::TLeitungsverlauf& v = *aufbau.verlauf;
    QVERIFY(v.Zaehlerstand().beschaedigt > 0); // the collision is in the record
    const station::Aufnahme a = station::NimmAuf(v, 0, v.Horizont());
    QCOMPARE(a.plaetze.size(), std::size_t{2});

    const QByteArray vcd = station::SchreibeVcd(a, QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    QVERIFY(vcd.contains("Bitzeit: 4000000 ns (250 bit/s)"));
    QVERIFY(vcd.contains("Eigene Adresse: 3"));
    QVERIFY(vcd.contains("Platz 0: Adresse 3"));
    QVERIFY(vcd.contains("Platz 1: Adresse 2"));
    QVERIFY(vcd.contains("$comment Rahmen an 3 von 3: H (0x48), Prüfcode"));
    QVERIFY(vcd.contains("beschädigt (~)"));
    QVERIFY(vcd.contains("$comment Kollision: gesendet 0, gelesen 1, Dauer 4000 us $end"));

    const station::Aufnahme b = station::LiesVcd(vcd);
    QVERIFY(b.bitzeitAusDatei);
    QCOMPARE(b.bitzeit, kT);
    QCOMPARE(b.eigeneAdresse, 3);
    QCOMPARE(b.bis - b.von, a.bis - a.von);
    QVERIFY(b.luecken.empty());
    const Zeit um = a.von - b.von;
    vergleicheFlanken(verschoben(b.leitung, um), a.leitung);
    QCOMPARE(b.plaetze.size(), a.plaetze.size());
    for (std::size_t i = 0; i < a.plaetze.size(); ++i) {
        QCOMPARE(b.plaetze[i].nummer, a.plaetze[i].nummer);
        vergleicheFlanken(verschoben(b.plaetze[i].flanken, um), a.plaetze[i].flanken);
    }

    // Read as the window reads it: the same frames and counters.
    station::Aufnahmequelle quelle(b);
    const auto gelesen = quelle.NeuerVerlauf();
    QCOMPARE(gelesen->Rahmen().size(), v.Rahmen().size());
    for (std::size_t i = 0; i < v.Rahmen().size(); ++i) {
        const station::GelesenerRahmen& soll = v.Rahmen()[i].rahmen;
        const station::GelesenerRahmen& ist = gelesen->Rahmen()[i].rahmen;
        QCOMPARE(ist.start + um, soll.start);
        QVERIFY(ist.bits == soll.bits);
        QCOMPARE(ist.stimmt, soll.stimmt);
        QCOMPARE(ist.praeambel, soll.praeambel);
        QCOMPARE(gelesen->Rahmen()[i].fuerDieseStation, v.Rahmen()[i].fuerDieseStation);
    }
    QCOMPARE(gelesen->Zaehlerstand().rahmen, v.Zaehlerstand().rahmen);
    QCOMPARE(gelesen->Zaehlerstand().beschaedigt, v.Zaehlerstand().beschaedigt);
    QCOMPARE(gelesen->Zaehlerstand().fuerDieseStation, v.Zaehlerstand().fuerDieseStation);
    QCOMPARE(gelesen->Zaehlerstand().kollisionen, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(gelesen->Kollisionen()[i].zeit + um, v.Kollisionen()[i].zeit);
        QCOMPARE(gelesen->Kollisionen()[i].dauer, v.Kollisionen()[i].dauer);
        QCOMPARE(gelesen->Kollisionen()[i].gesendet, v.Kollisionen()[i].gesendet);
    }
    // The clock of the recording is that of the station that saved it.
    QCOMPARE(gelesen->Uhrzeit(b.von, true), v.Uhrzeit(a.von, true));
}

void TestVcd::werkzeugeLesenSie_data()
{
    QTest::addColumn<QString>("werkzeug");
    QTest::newRow("sigrok-cli") << QStringLiteral("sigrok-cli");
    QTest::newRow("vcd2fst") << QStringLiteral("vcd2fst");
    QTest::newRow("vcd2lxt") << QStringLiteral("vcd2lxt");
}

// The logic-analyser and waveform tools read our files without a complaint.
void TestVcd::werkzeugeLesenSie()
{
    QFETCH(QString, werkzeug);
    const QString programm = QStandardPaths::findExecutable(werkzeug);
    if (programm.isEmpty())
        QSKIP(qPrintable(werkzeug + QStringLiteral(" is not installed")));

    Aufbau aufbau;
    const station::TLeitungsverlauf& v = *aufbau.verlauf;
    QTemporaryDir ordner;
    QVERIFY(ordner.isValid());
    const QString pfad = ordner.filePath(QStringLiteral("kollision.vcd"));
    {
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write(station::SchreibeVcd(station::NimmAuf(v, 0, v.Horizont())));
    }

    QProcess p;
    p.setWorkingDirectory(ordner.path());
    if (werkzeug == QLatin1String("sigrok-cli"))
        p.start(programm, {QStringLiteral("-I"), QStringLiteral("vcd"), QStringLiteral("-i"), pfad,
                           QStringLiteral("--show")});
    else
        p.start(programm, {pfad, ordner.filePath(QStringLiteral("kollision.aus"))});
    QVERIFY(p.waitForFinished(60'000));
    const QString aus = QString::fromUtf8(p.readAllStandardOutput());
    const QString fehler = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(aus + fehler));
    QVERIFY2(!(aus + fehler).contains(QLatin1String("warn"), Qt::CaseInsensitive),
             qPrintable(aus + fehler));
    QVERIFY2(!(aus + fehler).contains(QLatin1String("error"), Qt::CaseInsensitive),
             qPrintable(aus + fehler));
    if (werkzeug == QLatin1String("sigrok-cli")) {
        QVERIFY2(fehler.isEmpty(), qPrintable(fehler));
        for (const char* signal : {"- Leitung: logic", "- Platz_0: logic", "- Platz_1: logic"})
            QVERIFY2(aus.contains(QLatin1String(signal)), qPrintable(aus));
    } else {
        QVERIFY(QFileInfo(ordner.filePath(QStringLiteral("kollision.aus"))).size() > 0);
    }
}

// Another tool's file: one signal of interest (the first of one bit), no
// comment of ours, a nanosecond timescale. The bit time comes from the
// shortest pulse.
void TestVcd::fremdeDatei()
{
    linienbau::Linie linie;
    linie.sender(200 * kMs, kT, text(5, 1, "K"));
    QByteArray vcd = "$timescale 1ns $end\n$scope module top $end\n"
                     "$var wire 8 # bus [7:0] $end\n$var wire 1 ! D0 $end\n"
                     "$var wire 1 % D1 $end\n$upscope $end\n$enddefinitions $end\n"
                     "#0\nb00000000 #\n0!\n0%\n";
    for (const Flanke& f : linie.flanken())
        vcd += "#" + QByteArray::number(f.zeit) + "\n" + (f.pegel ? "1!" : "0!") + "\n";
    vcd += "#600000000\nb10100101 #\n";

    const station::Aufnahme a = station::LiesVcd(vcd);
    QVERIFY(!a.bitzeitAusDatei);
    QCOMPARE(a.bitzeit, kT);
    QCOMPARE(a.eigeneAdresse, -1);
    QVERIFY(a.plaetze.empty());
    station::Aufnahmequelle quelle(a);
    const auto v = quelle.NeuerVerlauf();
    QCOMPARE(v->Rahmen().size(), std::size_t{2});
    QVERIFY(v->Rahmen()[0].rahmen.praeambel);
    const station::GelesenerRahmen& r = v->Rahmen()[1].rahmen;
    QVERIFY(r.stimmt);
    QCOMPARE(r.ziel, 5);
    QCOMPARE(r.quelle, 1);
    QCOMPARE(r.daten, 'K');
    // Without a station's address every correct frame counts as one for it.
    QVERIFY(v->Rahmen()[1].fuerDieseStation);
    QCOMPARE(v->Uhrzeit(v->Rahmen()[1].rahmen.start), QStringLiteral("00:00:00.364"));

    // At another rate the same line reads as something else.
    quelle.SetzeBitzeit(2 * kT);
    const auto langsam = quelle.NeuerVerlauf();
    QVERIFY(langsam->Zaehlerstand().beschaedigt > 0);
    QCOMPARE(langsam->Zaehlerstand().rahmen, langsam->Zaehlerstand().beschaedigt);
}

void TestVcd::kaputt_data()
{
    QTest::addColumn<QByteArray>("inhalt");
    QTest::addColumn<qint64>("groesse"); // above 0: the file is made that large
    QTest::addColumn<QString>("meldung");

    const QByteArray kopf = "$timescale 1 us $end\n$var wire 1 ! Leitung $end\n"
                            "$enddefinitions $end\n";
    QTest::newRow("keine VCD-Datei")
        << QByteArray("Liebe Klasse,\nhier die Aufgabe.\n") << qint64(0)
        << QStringLiteral("Zeile 1: Die Datei ist keine VCD-Datei (Value Change Dump): sie beginnt "
                          "mit „Liebe“");
    QTest::newRow("leer") << QByteArray() << qint64(0)
                          << QStringLiteral(
                                 "Zeile 1: Die Datei ist leer; sie ist keine VCD-Datei.");
    QTest::newRow("ohne Kopfdaten")
        << QByteArray("#0\n1!\n#10\n0!\n") << qint64(0)
        << QStringLiteral("Zeile 1: „#0“ steht vor $enddefinitions; der Datei fehlen die "
                          "Kopfdaten mit den Signaldefinitionen.");
    QTest::newRow("ohne Definitionen")
        << QByteArray("$date heute $end\n$timescale 1 us $end\n") << qint64(0)
        << QStringLiteral("Zeile 3: Die Datei endet vor $enddefinitions");
    QTest::newRow("ohne Signal von einem Bit")
        << QByteArray("$var wire 8 # bus $end\n$enddefinitions $end\n#0\n") << qint64(0)
        << QStringLiteral("Zeile 2: Die Datei definiert kein Signal von einem Bit");
    QTest::newRow("undefiniertes Signal")
        << kopf + "#0\n0!\n#5\n1?\n"
        << qint64(0) << QStringLiteral("Zeile 7: Wert für das nicht definierte Signal „?“.");
    QTest::newRow("Zeit geht zurück")
        << kopf + "#0\n0!\n#10\n1!\n#5\n0!\n"
        << qint64(0) << QStringLiteral("Zeile 8: Die Zeit geht zurück: #5 nach #10.");
    QTest::newRow("mitten in der Zeile abgeschnitten")
        << kopf + "#0\n0!\n#4000\n1" << qint64(0)
        << QStringLiteral("Zeile 7: Die Datei bricht mitten in der Zeile ab; sie ist "
                          "abgeschnitten.");
    QTest::newRow("in einem Befehl abgeschnitten")
        << QByteArray("$comment\n  Bitlauf-Aufzeichnung\n") << qint64(0)
        << QStringLiteral("Zeile 3: Die Datei endet in „$comment“ aus Zeile 1, vor dessen $end; "
                          "sie ist abgeschnitten.");
    QTest::newRow("Binärdaten")
        << QByteArray("$date\n\x89PNG\r\n\x1a\n", 13) << qint64(0)
        << QStringLiteral("Zeile 3: Die Datei enthält Binärdaten (Byte 0x1a); sie ist keine "
                          "VCD-Datei.");
    QTest::newRow("unbekannte Zeiteinheit")
        << QByteArray("$timescale 3 us $end\n") << qint64(0)
        << QStringLiteral("Zeile 1: Unbekannte Zeiteinheit „3 us“.");
    QTest::newRow("ungültige Zeitangabe")
        << kopf + "#0\n0!\n#1e3\n"
        << qint64(0) << QStringLiteral("Zeile 6: Ungültige Zeitangabe „#1e3“.");
    QTest::newRow("zu groß")
        << kopf << station::kVcdHoechstens + 1
        << QStringLiteral("„aufgabe.vcd“ ist 67108865 Byte groß, mehr als 64 MB; sie wird nicht "
                          "geöffnet.");
}

// Each damaged file says what is wrong and in which line, and gives nothing.
void TestVcd::kaputt()
{
    QFETCH(QByteArray, inhalt);
    QFETCH(qint64, groesse);
    QFETCH(QString, meldung);

    QTemporaryDir ordner;
    QVERIFY(ordner.isValid());
    const QString pfad = ordner.filePath(QStringLiteral("aufgabe.vcd"));
    {
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write(inhalt);
        if (groesse > 0)
            QVERIFY(datei.resize(groesse)); // sparse: costs no disk
    }
    QString gemeldet;
    try {
        station::LiesVcdDatei(pfad);
    } catch (const platform::Exception& e) {
        gemeldet = e.Message();
    }
    QVERIFY2(gemeldet.startsWith(QStringLiteral("„aufgabe.vcd“")), qPrintable(gemeldet));
    QVERIFY2(gemeldet.contains(meldung), qPrintable(gemeldet));
}

void TestVcd::keineGewoehnlicheDatei_data()
{
    QTest::addColumn<QString>("art");
    QTest::addColumn<QString>("meldung");
#ifndef _WIN32
    QTest::newRow("Pipe") << "fifo"
                          << "„aufgabe.vcd“ ist keine gewöhnliche Datei und keine Aufzeichnung.";
#endif
    QTest::newRow("Ordner") << "ordner"
                            << "„aufgabe.vcd“ ist keine gewöhnliche Datei und keine Aufzeichnung.";
    QTest::newRow("fehlt") << "fehlt"
                           << "„aufgabe.vcd“ gibt es nicht.";
}

// A pipe chosen in the dialog must not block the window until some writer
// comes, nor a directory or a missing name give a puzzling message.
void TestVcd::keineGewoehnlicheDatei()
{
    QFETCH(QString, art);
    QFETCH(QString, meldung);

    QTemporaryDir ordner;
    QVERIFY(ordner.isValid());
    const QString pfad = ordner.filePath(QStringLiteral("aufgabe.vcd"));
#ifndef _WIN32
    if (art == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(pfad).constData(), 0600), 0);
#endif
    if (art == QLatin1String("ordner"))
        QVERIFY(QDir(ordner.path()).mkdir(QStringLiteral("aufgabe.vcd")));

    // Should the reader wait on the pipe after all, a writer ends the wait,
    // so the test fails instead of hanging.
    std::atomic<bool> fertig{false};
    std::thread schreiber([&] {
        for (int i = 0; i < 50 && !fertig; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
#ifndef _WIN32
        if (!fertig && art == QLatin1String("fifo")) {
            const int fd = ::open(QFile::encodeName(pfad).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
#endif
    });
    QString gemeldet;
    try {
        station::LiesVcdDatei(pfad);
    } catch (const platform::Exception& e) {
        gemeldet = e.Message();
    }
    fertig = true;
    schreiber.join();
    QCOMPARE(gemeldet, meldung);
}

QTEST_GUILESS_MAIN(TestVcd)
#include "tst_vcd.moc"
