// A classroom on one network bus, end to end: three Bitlauf stations
// (headless windows, each a process) on three PCs of a test network made of
// namespaces (bench/netzlabor.h), their monotonic clocks 0, 7 s and an hour
// apart, the switch dropping 2 % of the packets, all at 1000 bit/s.
//
// Needs root for the namespaces: skips without, except under CI=true, where
// it fails. The stations are the soak's (bench/soak.h), driven over stdin.

#include "netzlabor.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kStationen = 3;
constexpr std::array<long, kStationen> kUhren{0, 7, 3600};
constexpr double kVerlust = 2.0;

// One station's process and what it reported.
struct Station
{
    std::unique_ptr<QProcess> prozess;
    QByteArray aus;
    bool bereit = false;
    qint64 uhrVoraus = 0; // its monotonic clock minus ours when it was ready, s
    bool sendet = false;
    int kollisionen = 0;
    int gehoert = -1; // remote stations it hears, last answer
    int leitung = -1; // the line's level, last answer
    QByteArray empfangen;
    QByteArray fehler; // its stderr, shown when a test fails
};

QByteArray text(char erstes, int laenge)
{
    QByteArray t;
    for (int i = 0; i < laenge; ++i)
        t += static_cast<char>(erstes + i % 26);
    return t;
}

} // namespace

class TestKlassenraum : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textKommtBeiAllenAn();
    void gleichzeitigSendendeMeldenKollision();
    void getoeteteStationGibtLeitungFrei();
    void neugestarteteStationHoertMit();
    void cleanupTestCase();

private:
    void Starte(int nummer);
    void Lies(int nummer);
    void Sage(int nummer, const QByteArray& befehl);
    void WarteBisAlleSichHoeren();
    void Beende(int nummer);

    netzlabor::Labor FLabor;
    QTemporaryDir FOrdner;
    QString FLinie;
    std::array<Station, kStationen> FStation;
};

void TestKlassenraum::initTestCase()
{
    const std::string warum = FLabor.Aufbauen(kStationen, kVerlust);
    if (!warum.empty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(("no test network: " + warum).c_str());
        QSKIP(("no test network: " + warum).c_str());
    }
    QVERIFY(FOrdner.isValid());
    FLinie = QStringLiteral("netz:klasse-%1").arg(QCoreApplication::applicationPid());
    for (int i = 0; i < kStationen; ++i)
        Starte(i);
    for (int i = 0; i < kStationen; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(FStation[i].bereit, 30000);
        // Rounded down: the report may be a moment old.
        QVERIFY2(std::abs(FStation[i].uhrVoraus - kUhren[i]) <= 1, "its PC's clock offset");
    }
    for (int i = 0; i < kStationen; ++i)
        Sage(i, "rate 1000");
    WarteBisAlleSichHoeren();
}

void TestKlassenraum::Starte(int nummer)
{
    Station& s = FStation[static_cast<std::size_t>(nummer)];
    s = Station{};
    s.prozess = std::make_unique<QProcess>();
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    umgebung.insert(QStringLiteral("BITLAUF_COM1"), FLinie);
    umgebung.insert(QStringLiteral("BITLAUF_COM2"), QStringLiteral("/nonexistent/no-port"));
    umgebung.insert(QStringLiteral("BITLAUF_NETZ_SCHNITTSTELLE"),
                    QString::fromLatin1(netzlabor::Labor::kSchnittstelle));
    umgebung.insert(QStringLiteral("XDG_RUNTIME_DIR"), FOrdner.path());
    umgebung.insert(QStringLiteral("XDG_CONFIG_HOME"),
                    FOrdner.filePath(QStringLiteral("station%1").arg(nummer)));
    s.prozess->setProcessEnvironment(umgebung);
    s.prozess->setChildProcessModifier([] { netzlabor::StirbMitEltern(); });
    connect(s.prozess.get(), &QProcess::readyReadStandardOutput, this,
            [this, nummer] { Lies(nummer); });
    connect(s.prozess.get(), &QProcess::readyReadStandardError, this, [this, nummer] {
        Station& st = FStation[static_cast<std::size_t>(nummer)];
        st.fehler += st.prozess->readAllStandardError();
    });
    const std::vector<std::string> befehl =
        FLabor.Befehl(nummer, kUhren[static_cast<std::size_t>(nummer)],
                      {SOAK_PROGRAMM, "--station", std::to_string(nummer + 1), "0"});
    QStringList argumente;
    for (std::size_t i = 1; i < befehl.size(); ++i)
        argumente << QString::fromStdString(befehl[i]);
    s.prozess->start(QString::fromStdString(befehl[0]), argumente);
}

void TestKlassenraum::Lies(int nummer)
{
    Station& s = FStation[static_cast<std::size_t>(nummer)];
    s.aus += s.prozess->readAllStandardOutput();
    for (qsizetype ende; (ende = s.aus.indexOf('\n')) >= 0;) {
        const QList<QByteArray> t = s.aus.left(ende).split(' ');
        s.aus.remove(0, ende + 1);
        if (t[0] == "bereit" && t.size() > 1) {
            s.bereit = true;
            const qint64 unsere = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count();
            s.uhrVoraus = (t[1].toLongLong() - unsere) / 1'000'000'000LL;
        } else if (t[0] == "send")
            s.sendet = true;
        else if (t[0] == "ende")
            s.sendet = false;
        else if (t[0] == "kollision")
            ++s.kollisionen;
        else if (t[0] == "empf" && t.size() > 2)
            s.empfangen += QByteArray::fromHex(t[2]);
        else if (t[0] == "leitung" && t.size() > 2)
            s.leitung = t[2].toInt();
        else if (t[0] == "stationen" && t.size() > 2)
            s.gehoert = t[2].toInt();
    }
}

void TestKlassenraum::Sage(int nummer, const QByteArray& befehl)
{
    FStation[static_cast<std::size_t>(nummer)].prozess->write(befehl + '\n');
}

// Until every station hears the two others (at most half a minute: with
// packets lost, discovery may need a repeat).
void TestKlassenraum::WarteBisAlleSichHoeren()
{
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            bool alle = true;
            for (int i = 0; i < kStationen; ++i) {
                alle = alle && FStation[static_cast<std::size_t>(i)].gehoert == kStationen - 1;
                Sage(i, "stationen");
            }
            return alle;
        }(),
        30000);
}

void TestKlassenraum::Beende(int nummer)
{
    Station& s = FStation[static_cast<std::size_t>(nummer)];
    if (!s.prozess)
        return;
    if (s.prozess->state() != QProcess::NotRunning) {
        Sage(nummer, "ende");
        if (!s.prozess->waitForFinished(10000)) {
            s.prozess->kill();
            s.prozess->waitForFinished(10000);
        }
    }
    if (!s.fehler.isEmpty())
        qInfo("station %d said: %s", nummer + 1, s.fehler.constData());
    s.prozess.reset();
}

// Each station in turn sends a text to all (15); both others receive it whole.
void TestKlassenraum::textKommtBeiAllenAn()
{
    for (int sender = 0; sender < kStationen; ++sender) {
        for (Station& s : FStation)
            s.empfangen.clear();
        const QByteArray t = text(static_cast<char>('A' + 7 * sender), 100);
        Sage(sender, "sende 15 " + t.toHex());
        Station& s = FStation[static_cast<std::size_t>(sender)];
        QTRY_VERIFY_WITH_TIMEOUT(s.sendet, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!s.sendet, 30000);
        for (int e = 0; e < kStationen; ++e) {
            if (e == sender)
                continue;
            QTRY_COMPARE_WITH_TIMEOUT(FStation[static_cast<std::size_t>(e)].empfangen, t, 5000);
        }
        for (const Station& st : FStation)
            QCOMPARE(st.kollisionen, 0);
    }
}

// Two stations on different PCs told to send at the same moment both see
// their frames damaged. Whether the second already sees the first's start
// depends on the network's delay; that is the bus's nature, so a few tries.
void TestKlassenraum::gleichzeitigSendendeMeldenKollision()
{
    Station& a = FStation[0];
    Station& b = FStation[1];
    for (int versuch = 0; versuch < 5 && (a.kollisionen == 0 || b.kollisionen == 0); ++versuch) {
        a.kollisionen = b.kollisionen = 0;
        const QByteArray t = text('a', 20).toHex();
        Sage(0, "sende 15 " + t);
        Sage(1, "sende 15 " + t);
        QTRY_VERIFY_WITH_TIMEOUT(a.sendet && b.sendet, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!a.sendet && !b.sendet, 30000);
        qInfo("try %d: collisions reported by station 1: %d, by station 2: %d", versuch + 1,
              a.kollisionen, b.kollisionen);
    }
    QVERIFY(a.kollisionen > 0);
    QVERIFY(b.kollisionen > 0);
}

// A station killed while it holds the line on: the others' line is off again
// once its writer is found gone (about the lease; a figure of bench_bus).
void TestKlassenraum::getoeteteStationGibtLeitungFrei()
{
    Sage(2, "treibe");
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            Sage(0, "leitung");
            Sage(1, "leitung");
            return FStation[0].leitung == 1 && FStation[1].leitung == 1;
        }(),
        5000);
    const auto toetung = std::chrono::steady_clock::now();
    FStation[2].prozess->kill();
    QVERIFY(FStation[2].prozess->waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            Sage(0, "leitung");
            Sage(1, "leitung");
            return FStation[0].leitung == 0 && FStation[1].leitung == 0;
        }(),
        5000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - toetung);
    qInfo("line free at both others %lld ms after the kill", static_cast<long long>(ms.count()));
    FStation[2].prozess.reset();
}

// Started again on its PC with the same line name, it hears the next text.
void TestKlassenraum::neugestarteteStationHoertMit()
{
    Starte(2);
    QTRY_VERIFY_WITH_TIMEOUT(FStation[2].bereit, 30000);
    Sage(2, "rate 1000");
    WarteBisAlleSichHoeren();
    if (QTest::currentTestFailed())
        return;
    for (Station& s : FStation)
        s.empfangen.clear();
    const QByteArray t = text('K', 30);
    Sage(0, "sende 15 " + t.toHex());
    QTRY_VERIFY_WITH_TIMEOUT(FStation[0].sendet, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!FStation[0].sendet, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(FStation[2].empfangen, t, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(FStation[1].empfangen, t, 5000);
}

void TestKlassenraum::cleanupTestCase()
{
    for (int i = 0; i < kStationen; ++i)
        Beende(i);
}

QTEST_GUILESS_MAIN(TestKlassenraum)
#include "tst_klassenraum.moc"
