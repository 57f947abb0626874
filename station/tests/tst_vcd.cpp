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
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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

// The changes of the wire "!" in a VCD text, its last change and the last
// instant, as a tool's output or our file gives them.
struct Leitungswechsel
{
    int anzahl = 0;
    qint64 letzte = -1;
    qint64 ende = -1;
};
Leitungswechsel leitungswechsel(const QByteArray& vcd)
{
    Leitungswechsel w;
    const qsizetype werte = vcd.indexOf("$enddefinitions");
    char pegel = '?';
    qint64 jetzt = 0;
    for (const QByteArray& t : vcd.mid(werte).simplified().split(' ')) {
        if (t.startsWith('#')) {
            jetzt = t.mid(1).toLongLong();
            w.ende = jetzt;
        } else if (t.size() == 2 && t[1] == '!' && t[0] != pegel) {
            if (pegel != '?') {
                ++w.anzahl;
                w.letzte = jetzt;
            }
            pegel = t[0];
        }
    }
    return w;
}

void vergleicheFlanken(const std::vector<Flanke>& ist, const std::vector<Flanke>& soll)
{
    QCOMPARE(ist.size(), soll.size());
    for (std::size_t i = 0; i < ist.size(); ++i) {
        QCOMPARE(ist[i].zeit, soll[i].zeit);
        QCOMPARE(ist[i].pegel, soll[i].pegel);
    }
}

// The process's resident memory in MB, or -1 where it is not known here.
qint64 residentMB()
{
#ifdef __linux__
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> teile = statm.readAll().split(' ');
    if (teile.size() < 2)
        return -1;
    return teile[1].toLongLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024);
#else
    return -1;
#endif
}

// Watches the process while it reads a file: the time taken and the peak of
// its memory above what it held at the start. Far beyond the bounds that
// the test checks it ends the test at once, so that a reader that hangs or
// swells fails instead of taking the machine.
class Schranke
{
public:
    static constexpr int kAbbruchSekunden = 120;
    static constexpr qint64 kAbbruchMB = 2048;

    Schranke() : FAnfangMB(residentMB()), FAnfang(std::chrono::steady_clock::now())
    {
        FWaechter = std::thread([this] {
            std::unique_lock<std::mutex> sperre(FSperre);
            while (!FFertig) {
                FBedingung.wait_for(sperre, std::chrono::milliseconds(2));
                const qint64 mb = residentMB();
                FSpitzeMB = std::max(FSpitzeMB.load(), mb);
                if (Sekunden() > kAbbruchSekunden ||
                    (FAnfangMB >= 0 && mb - FAnfangMB > kAbbruchMB)) {
                    std::fprintf(stderr, "FAIL!  : reading took over %d s or %lld MB; ended\n",
                                 kAbbruchSekunden, static_cast<long long>(kAbbruchMB));
                    std::fflush(stderr);
                    std::_Exit(1);
                }
            }
        });
    }
    ~Schranke() { Halt(); }

    void Halt()
    {
        {
            const std::lock_guard<std::mutex> sperre(FSperre);
            FFertig = true;
        }
        FBedingung.notify_all();
        if (FWaechter.joinable())
            FWaechter.join();
    }
    double Sekunden() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - FAnfang).count();
    }
    // -1 where memory is not known.
    qint64 ZusatzMB() const
    {
        return FAnfangMB < 0 ? -1 : std::max<qint64>(0, FSpitzeMB - FAnfangMB);
    }

private:
    const qint64 FAnfangMB;
    const std::chrono::steady_clock::time_point FAnfang;
    std::atomic<qint64> FSpitzeMB{-1};
    std::mutex FSperre;
    std::condition_variable FBedingung;
    bool FFertig = false;
    std::thread FWaechter;
};

QByteArray vcdAus(const std::vector<Flanke>& flanken, Zeit verschoben, Zeit einheit,
                  const QByteArray& kopf)
{
    QByteArray vcd = kopf;
    for (const Flanke& f : flanken)
        vcd += "#" + QByteArray::number((verschoben + f.zeit) / einheit) + "\n" +
               (f.pegel ? "1!" : "0!") + "\n";
    return vcd;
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
    void feindlich_data();
    void feindlich();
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
    // Frames and collisions in the header, where every tool reads past them.
    const qsizetype kopfEnde = vcd.indexOf("$enddefinitions");
    const auto imKopf = [&](const char* text) {
        const qsizetype i = vcd.indexOf(text);
        return i >= 0 && i < kopfEnde;
    };
    QVERIFY(imKopf(": Rahmen an 3 von 3: H (0x48), Pruefcode"));
    QVERIFY(imKopf("beschaedigt (~)"));
    QVERIFY(imKopf(": Kollision: gesendet 0, gelesen 1, Dauer 4000 us\n"));
    QVERIFY(!vcd.mid(kopfEnde).contains("$comment"));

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
    QTest::newRow("gtkwave") << QStringLiteral("gtkwave");
}

// The logic-analyser and waveform tools read our files without a complaint,
// and to their end: the logic-analyser reader gives every change of the line
// and the last instant, and the waveform viewer's window loads the file.
void TestVcd::werkzeugeLesenSie()
{
    QFETCH(QString, werkzeug);
    const QString programm = QStandardPaths::findExecutable(werkzeug);
    if (programm.isEmpty())
        QSKIP(qPrintable(werkzeug + QStringLiteral(" is not installed")));
    // The viewer's window needs a display: a virtual one of its own.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const bool fenster = werkzeug == QLatin1String("gtkwave");
    if (fenster && xvfb.isEmpty())
        QSKIP("xvfb-run is not installed");

    Aufbau aufbau;
    const station::TLeitungsverlauf& v = *aufbau.verlauf;
    QTemporaryDir ordner;
    QVERIFY(ordner.isValid());
    const QString pfad = ordner.filePath(QStringLiteral("kollision.vcd"));
    const QByteArray vcd = station::SchreibeVcd(station::NimmAuf(v, 0, v.Horizont()));
    {
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write(vcd);
    }

    QProcess p;
    p.setWorkingDirectory(ordner.path());
    if (werkzeug == QLatin1String("sigrok-cli"))
        p.start(programm, {QStringLiteral("-I"), QStringLiteral("vcd"), QStringLiteral("-i"), pfad,
                           QStringLiteral("-O"), QStringLiteral("vcd")});
    else if (fenster) {
        // No accessibility bus on a virtual display, and no warning about it.
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        p.setProcessEnvironment(umgebung);
        p.start(xvfb, {QStringLiteral("-a"), programm, QStringLiteral("-x"), pfad});
    } else
        p.start(programm, {pfad, ordner.filePath(QStringLiteral("kollision.aus"))});
    QVERIFY(p.waitForFinished(120'000));
    const QString aus = QString::fromUtf8(p.readAllStandardOutput());
    const QString fehler = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(aus + fehler));
    for (const char* wort : {"warn", "error", "malformed"})
        QVERIFY2(!(aus + fehler).contains(QLatin1String(wort), Qt::CaseInsensitive),
                 qPrintable(aus + fehler));
    if (werkzeug == QLatin1String("sigrok-cli")) {
        QVERIFY2(fehler.isEmpty(), qPrintable(fehler));
        for (const char* signal : {" Leitung $end", " Platz_0 $end", " Platz_1 $end"})
            QVERIFY2(aus.contains(QLatin1String(signal)), qPrintable(aus.left(2000)));
        // The line is the first wire in both files, "!".
        const Leitungswechsel soll = leitungswechsel(vcd);
        const Leitungswechsel ist = leitungswechsel(aus.toUtf8());
        QVERIFY(soll.anzahl > 50);
        QCOMPARE(ist.anzahl, soll.anzahl);
        QCOMPARE(ist.letzte, soll.letzte);
        QCOMPARE(ist.ende, soll.ende);
    } else if (fenster) {
        QVERIFY2((aus + fehler).contains(QLatin1String("end time")), qPrintable(aus + fehler));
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

void TestVcd::feindlich_data()
{
    QTest::addColumn<QByteArray>("inhalt");
    QTest::addColumn<int>("rahmen"); // read by the window; -1: not counted
    QTest::addColumn<int>("kollisionen");
    QTest::addColumn<QString>("meldung"); // what was left out; empty: nothing
    QTest::addColumn<int>("hoechstensMB");

    const QByteArray eineLeitung =
        "$timescale 1ns $end\n$var wire 1 ! d $end\n$enddefinitions $end\n";
    // Pulses of 1 ns, then the line on until 10^17 ns: read at the pulse's
    // bit time, a frame every 22.5 ns for three years.
    QTest::newRow("114 Byte, Leitung bis 10^17 ns an")
        << eineLeitung + "#0\n0!\n#1\n1!\n#2\n0!\n#100000000\n1!\n#100000000000000000\n"
        << 13328 << 0
        << QStringLiteral("Die Aufzeichnung reicht über 1157 Tage; gelesen sind ihre ersten "
                          "5 min, der Rest ist ausgelassen. Der kürzeste Puls der Leitung dauert "
                          "1 ns, kürzer als ein Bit bei der schnellsten Rate; gelesen wird mit "
                          "1 ms je Bit, Kürzeres ist ausgelassen.")
        << 100;
    // One second on, read at 1 ms: 44 frames of all ones, not 44 million.
    QTest::newRow("eine Sekunde an, Pulse von 1 ns")
        << eineLeitung + "#0\n0!\n#1\n1!\n#2\n0!\n#100000000\n1!\n#1100000000\n0!\n"
        << 44 << 0 << QStringLiteral("Der kürzeste Puls der Leitung dauert 1 ns") << 100;

    // A comment of 16 MB in words of one letter.
    QByteArray kommentar = "$comment\n";
    kommentar += QByteArray("a ").repeated(8 * 1024 * 1024);
    QTest::newRow("Kommentar von 16 MB")
        << kommentar + "\n$end\n$timescale 1 us $end\n$var wire 1 ! d $end\n$enddefinitions "
                       "$end\n#0\n0!\n#4000\n1!\n#8000\n0!\n"
        << 0 << 0 << QString() << 64;

    // A text near the end of the clock's range (in units of 10 ns): a
    // preamble, a frame, and a pulse of 1 T too close to the end to tell a
    // preamble; 40 T past it lie beyond the range.
    {
        constexpr Zeit kEnde = 922'337'203'685'477'580; // INT64_MAX / 10
        constexpr Zeit kBit = 1'000'000;                // 1 ms
        constexpr Zeit kBasis = kEnde * 10 - 3000 * kBit;
        linienbau::Linie linie;
        linie.sender(50 * kBit, kBit, text(5, 1, "A")).an(2970 * kBit, 2971 * kBit);
        QByteArray vcd = vcdAus(linie.flanken(), kBasis, 10,
                                "$timescale 10ns $end\n$var wire 1 ! d $end\n$enddefinitions "
                                "$end\n#" +
                                    QByteArray::number(kBasis / 10) + "\n0!\n");
        vcd += "#" + QByteArray::number(kEnde) + "\n";
        QTest::newRow("am Ende des Zahlenbereichs") << vcd << 2 << 0 << QString() << 100;
    }

    // Saved by the previous version: the header comment not in ASCII, a
    // frame and a collision as comments among the values.
    {
        linienbau::Linie linie;
        linie.sender(100 * kMs, kT, text(5, 1, "A"));
        QByteArray vcd = vcdAus(linie.flanken(), 0, 1000,
                                "$comment\n  Bitlauf-Aufzeichnung der Leitung\n  Bitzeit: 4000000 "
                                "ns (250 bit/s)\n  Leitung: alle Plätze verodert (wired-OR)\n$end\n"
                                "$timescale 1 us $end\n$scope module Bitlauf $end\n$var wire 1 ! "
                                "Leitung $end\n$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n"
                                "0!\n$end\n");
        vcd += "$comment Rahmen an 5 von 1: A (0x41), Prüfcode 0110, richtig $end\n"
               "$comment Kollision: gesendet 0, gelesen 1, Dauer 4000 us $end\n#900000\n";
        QTest::newRow("früheres Format, ä und ü") << vcd << 2 << 1 << QString() << 100;
    }

    // More changes than the window's history keeps: the reading stops there.
    {
        QByteArray vcd = eineLeitung;
        vcd.reserve(20 * 1024 * 1024);
        for (int i = 0; i < 1'100'000; ++i)
            vcd += "#" + QByteArray::number(Zeit{i} * 100'000) + (i % 2 ? "\n0!\n" : "\n1!\n");
        QTest::newRow("mehr Pegelwechsel als gehalten")
            << vcd << -1 << 0
            << QStringLiteral("Nach 1000000 Pegelwechseln der Leitung endet das Lesen bei 100 s; "
                              "der Rest ist ausgelassen.")
            << 300;
    }
}

// Files made to hang, swell or overflow the reader: each reads, with the
// window's frames, within bounds of time and memory, and says what it left
// out; the previous version's files read as they did.
void TestVcd::feindlich()
{
    QFETCH(QByteArray, inhalt);
    QFETCH(int, rahmen);
    QFETCH(int, kollisionen);
    QFETCH(QString, meldung);
    QFETCH(int, hoechstensMB);

    Schranke schranke;
    const station::Aufnahme a = station::LiesVcd(inhalt);
    station::Aufnahmequelle quelle(a);
    const auto verlauf = quelle.NeuerVerlauf();
    schranke.Halt();

    const QString gesagt = a.ausgelassen.join(QLatin1Char(' '));
    if (meldung.isEmpty())
        QVERIFY2(gesagt.isEmpty(), qPrintable(gesagt));
    else
        QVERIFY2(gesagt.startsWith(meldung), qPrintable(gesagt));
    if (rahmen >= 0)
        QCOMPARE(static_cast<int>(verlauf->Rahmen().size()), rahmen);
    QCOMPARE(static_cast<int>(a.kollisionen.size()), kollisionen);
    QVERIFY(a.bis - a.von <= station::kVcdLaengste);
    QVERIFY(a.leitung.size() <= station::kVcdHoechstensWechsel);

    QVERIFY2(schranke.Sekunden() < 20, qPrintable(QString::number(schranke.Sekunden())));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers hold freed memory back, or shadow it: no bound to check.
    Q_UNUSED(hoechstensMB);
#else
    if (schranke.ZusatzMB() >= 0)
        QVERIFY2(schranke.ZusatzMB() < hoechstensMB,
                 qPrintable(QStringLiteral("%1 MB").arg(schranke.ZusatzMB())));
#endif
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
