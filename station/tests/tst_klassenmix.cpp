// One class of two systems on one network bus: a Bitlauf station on Linux
// and one of the Windows build under Wine, on two PCs of a test network of
// namespaces (bench/netzlabor.h), their monotonic clocks an hour apart, the
// switch dropping 2 % of the packets, at 1000 bit/s.
//
// Needs root and the Windows build: ./test windows builds it and runs this
// test with NETZ_WIN_SOAK (the Windows build's soak.exe) and Wine's
// environment (WINEPREFIX, a prefix made outside, is copied for the Windows
// PC). Skips otherwise, and says so. The stations are the soak's
// (bench/soak.h), driven over stdin.
//
// Under Wine the sockets belong to the prefix's wineserver, not to the
// program: the copy's server must start inside the PC's namespace, or the
// station would send from the machine's own network. A fresh copy has no
// server yet; the first program Wine starts in it, inside the namespace,
// starts one there, and it dies with the PC's processes.

#include "netzlabor.h"
#include "soakstation.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <chrono>
#include <memory>

namespace {

constexpr double kVerlust = 2.0;
constexpr int kLinux = 0;
constexpr int kWindows = 1;
constexpr std::array<long, 2> kUhren{0, 3600};

using Station = SoakStation;

} // namespace

class TestKlassenmix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textKommtInBeideRichtungenAn();
    void gleichzeitigSendendeMeldenKollision();
    void getoeteteWindowsStationGibtLeitungFrei();
    void cleanupTestCase();

private:
    void Starte(int nummer);
    void Sage(int nummer, const QByteArray& befehl);
    void Beende(int nummer);

    netzlabor::Labor FLabor;
    QTemporaryDir FOrdner;
    QString FLinie;
    QString FWindowsSoak;
    std::array<Station, 2> FStation;
};

void TestKlassenmix::initTestCase()
{
    FWindowsSoak = qEnvironmentVariable("NETZ_WIN_SOAK");
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (FWindowsSoak.isEmpty() || !QFileInfo::exists(FWindowsSoak) || prefix.isEmpty() ||
        !QFileInfo::exists(prefix + QStringLiteral("/system.reg")))
        QSKIP("no Windows build to run under Wine (./test windows builds it and runs this test)");
    const std::string warum = FLabor.Aufbauen(2, kVerlust);
    if (!warum.empty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(("no test network: " + warum).c_str());
        QSKIP(("no test network: " + warum).c_str());
    }
    QVERIFY(FOrdner.isValid());
    // A prefix of the Windows PC's own, whose server starts in its namespace.
    QProcess kopie;
    kopie.start(QStringLiteral("cp"),
                {QStringLiteral("-a"), prefix, FOrdner.filePath(QStringLiteral("wine"))});
    QVERIFY(kopie.waitForFinished(120000));
    QCOMPARE(kopie.exitCode(), 0);

    FLinie = QStringLiteral("netz:klassenmix-%1").arg(QCoreApplication::applicationPid());
    Starte(kLinux);
    Starte(kWindows);
    // Wine starts its server and services first.
    QTRY_VERIFY_WITH_TIMEOUT(FStation[kLinux].bereit && FStation[kWindows].bereit, 120000);
    for (int i : {kLinux, kWindows})
        Sage(i, "rate 1000");
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            Sage(kLinux, "stationen");
            Sage(kWindows, "stationen");
            return FStation[kLinux].gehoert == 1 && FStation[kWindows].gehoert == 1;
        }(),
        60000);
}

void TestKlassenmix::Starte(int nummer)
{
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    umgebung.insert(QStringLiteral("BITLAUF_COM1"), FLinie);
    umgebung.insert(QStringLiteral("BITLAUF_COM2"), QStringLiteral("/nonexistent/no-port"));
    umgebung.insert(QStringLiteral("XDG_RUNTIME_DIR"), FOrdner.path());
    umgebung.insert(QStringLiteral("XDG_CONFIG_HOME"),
                    FOrdner.filePath(QStringLiteral("station%1").arg(nummer)));
    std::vector<std::string> programm;
    if (nummer == kWindows) {
        // Windows names interfaces its own way; the address is the same.
        umgebung.insert(QStringLiteral("BITLAUF_NETZ_SCHNITTSTELLE"),
                        QString::fromStdString(netzlabor::Labor::Adresse(nummer)));
        umgebung.insert(QStringLiteral("WINEPREFIX"), FOrdner.filePath(QStringLiteral("wine")));
        programm = {"wine", FWindowsSoak.toStdString(), "--station", "2", "0"};
    } else {
        umgebung.insert(QStringLiteral("BITLAUF_NETZ_SCHNITTSTELLE"),
                        QString::fromLatin1(netzlabor::Labor::kSchnittstelle));
        programm = {SOAK_PROGRAMM, "--station", "1", "0"};
    }
    FStation[static_cast<std::size_t>(nummer)].Starte(
        this, FLabor.Befehl(nummer, kUhren[static_cast<std::size_t>(nummer)], programm), umgebung,
        [] { netzlabor::StirbMitEltern(); });
}

void TestKlassenmix::Sage(int nummer, const QByteArray& befehl)
{
    FStation[static_cast<std::size_t>(nummer)].Sage(befehl);
}

void TestKlassenmix::Beende(int nummer)
{
    FStation[static_cast<std::size_t>(nummer)].Beende(nummer + 1, 20000);
}

// A text of a few hundred characters each way arrives whole.
void TestKlassenmix::textKommtInBeideRichtungenAn()
{
    for (int sender : {kLinux, kWindows}) {
        const int empfaenger = 1 - sender;
        FStation[static_cast<std::size_t>(empfaenger)].empfangen.clear();
        const QByteArray t = soakText(sender == kLinux ? 'A' : 'a', 300);
        const auto anfang = std::chrono::steady_clock::now();
        Sage(sender, "sende 15 " + t.toHex());
        Station& s = FStation[static_cast<std::size_t>(sender)];
        QTRY_VERIFY_WITH_TIMEOUT(s.sendet, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!s.sendet, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(FStation[static_cast<std::size_t>(empfaenger)].empfangen, t,
                                  10000);
        qInfo("%s to %s: 300 characters whole in %lld ms", sender == kLinux ? "Linux" : "Windows",
              sender == kLinux ? "Windows" : "Linux",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - anfang)
                                         .count()));
    }
    QCOMPARE(FStation[kLinux].kollisionen, 0);
    QCOMPARE(FStation[kWindows].kollisionen, 0);
}

// Both told to send at the same moment both see their frames damaged.
// Whether the second already sees the first's start depends on the
// network's delay, so a few tries.
void TestKlassenmix::gleichzeitigSendendeMeldenKollision()
{
    Station& a = FStation[kLinux];
    Station& b = FStation[kWindows];
    for (int versuch = 0; versuch < 5 && (a.kollisionen == 0 || b.kollisionen == 0); ++versuch) {
        a.kollisionen = b.kollisionen = 0;
        const QByteArray t = soakText('a', 20).toHex();
        Sage(kLinux, "sende 15 " + t);
        Sage(kWindows, "sende 15 " + t);
        QTRY_VERIFY_WITH_TIMEOUT(a.sendet && b.sendet, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!a.sendet && !b.sendet, 30000);
        qInfo("try %d: collisions reported on Linux: %d, on Windows: %d", versuch + 1,
              a.kollisionen, b.kollisionen);
    }
    QVERIFY(a.kollisionen > 0);
    QVERIFY(b.kollisionen > 0);
}

// The Windows PC's station killed while it holds the line on: the Linux
// station's line is off again soon after.
void TestKlassenmix::getoeteteWindowsStationGibtLeitungFrei()
{
    Sage(kWindows, "treibe");
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            Sage(kLinux, "leitung");
            return FStation[kLinux].leitung == 1;
        }(),
        10000);
    const auto toetung = std::chrono::steady_clock::now();
    // Its PC's processes, Wine's server among them, die with the first.
    FStation[kWindows].prozess->kill();
    QVERIFY(FStation[kWindows].prozess->waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            Sage(kLinux, "leitung");
            return FStation[kLinux].leitung == 0;
        }(),
        5000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - toetung);
    qInfo("line free on Linux %lld ms after the kill", static_cast<long long>(ms.count()));
    FStation[kWindows].prozess.reset();
}

void TestKlassenmix::cleanupTestCase()
{
    Beende(kLinux);
    Beende(kWindows);
}

QTEST_GUILESS_MAIN(TestKlassenmix)
#include "tst_klassenmix.moc"
