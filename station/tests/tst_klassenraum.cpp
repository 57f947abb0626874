// A classroom on one network bus, end to end: three Bitlauf stations
// (headless windows, each a process) on three PCs of a test network made of
// namespaces (bench/netzlabor.h), their monotonic clocks 0, 7 s and an hour
// apart, the switch dropping 2 % of the packets, all at 1000 bit/s; and the
// teacher's class window, a process on a fourth PC, listening and putting
// noise on the line.
//
// Needs root for the namespaces: skips without, except under CI=true, where
// it fails. The stations are the soak's (bench/soak.h), driven over stdin.

#include "netzlabor.h"
#include "soakstation.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kStationen = 3;
constexpr std::array<long, kStationen> kUhren{0, 7, 3600};
constexpr long kUhrKlasse = 20; // the class window's PC's clock
constexpr double kVerlust = 2.0;

using Station = SoakStation;

// The class window's process and its last answers.
struct Klasse
{
    std::unique_ptr<QProcess> prozess;
    QByteArray aus;
    bool bereit = false;
    struct Zeile
    {
        QString herkunft;
        int gesendet, heil, beschaedigt;
    };
    QList<Zeile> zeilen, neu;
    bool tabelle = false; // a whole table came
    int schreiber = -1;   // stations' writers its reader has matched
    QByteArray verworfen; // what its network bus dropped, by reason
    int erkannt = -1, uebersehen = -1;
    QByteArray fehler;
};

// The characters a receiver shows damaged: each is followed by "~" (and
// may itself be a "~").
int beschaedigte(const QByteArray& empfangen)
{
    int n = 0;
    for (qsizetype i = 0; i < empfangen.size(); ++i) {
        if (i + 1 < empfangen.size() && empfangen[i + 1] == '~') {
            ++n;
            ++i;
        }
    }
    return n;
}

} // namespace

class TestKlassenraum : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textKommtBeiAllenAn();
    void klassenfensterZaehltJedeStation();
    void gleichzeitigSendendeMeldenKollision();
    void getoeteteStationGibtLeitungFrei();
    void neugestarteteStationHoertMit();
    void stoerungZaehltWieDieEmpfaenger();
    void zweiteStoerquelleAbgewiesen();
    void cleanupTestCase();

private:
    void Starte(int nummer);
    void Sage(int nummer, const QByteArray& befehl);
    void WarteBisAlleSichHoeren();
    void Beende(int nummer);
    void StarteKlasse();
    void LiesKlasse();
    void SageKlasse(const QByteArray& befehl);
    // The class window's table, asked for anew.
    QList<Klasse::Zeile> Tabelle();

    netzlabor::Labor FLabor;
    QTemporaryDir FOrdner;
    QString FLinie;
    std::array<Station, kStationen> FStation;
    Klasse FKlasse;
};

void TestKlassenraum::initTestCase()
{
    const std::string warum = FLabor.Aufbauen(kStationen + 1, kVerlust);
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
    StarteKlasse();
    QTRY_VERIFY_WITH_TIMEOUT(FKlasse.bereit, 30000);
    WarteBisAlleSichHoeren();
    // The window lists every station once it hears it, and takes its frames
    // once it has found its writer: discovery runs each way on its own, and a
    // station that has found the window sends before the window takes it.
    QTRY_VERIFY_WITH_TIMEOUT(Tabelle().size() == kStationen && FKlasse.schreiber == kStationen,
                             30000);
    // And each station sends to the window once its writer has found the
    // window's reader, which may come later than the window finding it: an
    // announcement lost on the way waits for the next one.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            bool alle = true;
            for (int i = 0; i < kStationen; ++i) {
                alle = alle && FStation[static_cast<std::size_t>(i)].leser == kStationen;
                Sage(i, "leser");
            }
            return alle;
        }(),
        60000);
}

void TestKlassenraum::StarteKlasse()
{
    FKlasse.prozess = std::make_unique<QProcess>();
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    umgebung.insert(QStringLiteral("BITLAUF_NETZ_SCHNITTSTELLE"),
                    QString::fromLatin1(netzlabor::Labor::kSchnittstelle));
    umgebung.insert(QStringLiteral("XDG_RUNTIME_DIR"), FOrdner.path());
    umgebung.insert(QStringLiteral("XDG_CONFIG_HOME"), FOrdner.filePath(QStringLiteral("klasse")));
    FKlasse.prozess->setProcessEnvironment(umgebung);
    FKlasse.prozess->setChildProcessModifier([] { netzlabor::StirbMitEltern(); });
    connect(FKlasse.prozess.get(), &QProcess::readyReadStandardOutput, this,
            [this] { LiesKlasse(); });
    connect(FKlasse.prozess.get(), &QProcess::readyReadStandardError, this,
            [this] { FKlasse.fehler += FKlasse.prozess->readAllStandardError(); });
    const std::vector<std::string> befehl =
        FLabor.Befehl(kStationen, kUhrKlasse, {SOAK_PROGRAMM, "--klasse", FLinie.toStdString()});
    QStringList argumente;
    for (std::size_t i = 1; i < befehl.size(); ++i)
        argumente << QString::fromStdString(befehl[i]);
    FKlasse.prozess->start(QString::fromStdString(befehl[0]), argumente);
}

void TestKlassenraum::LiesKlasse()
{
    Klasse& k = FKlasse;
    k.aus += k.prozess->readAllStandardOutput();
    for (qsizetype ende; (ende = k.aus.indexOf('\n')) >= 0;) {
        const QList<QByteArray> t = k.aus.left(ende).split(' ');
        k.aus.remove(0, ende + 1);
        if (t[0] == "bereit")
            k.bereit = true;
        else if (t[0] == "zeile" && t.size() > 4)
            k.neu.append({QString::fromUtf8(QByteArray::fromHex(t[1])), t[2].toInt(), t[3].toInt(),
                          t[4].toInt()});
        else if (t[0] == "schreiber" && t.size() > 1)
            k.schreiber = t[1].toInt();
        else if (t[0] == "verworfen")
            k.verworfen = t.mid(1).join(' ');
        else if (t[0] == "tabelle") {
            k.zeilen = std::exchange(k.neu, {});
            k.tabelle = true;
        } else if (t[0] == "bilanz" && t.size() > 2) {
            k.erkannt = t[1].toInt();
            k.uebersehen = t[2].toInt();
        } else if (t[0] == "meldung" && t.size() > 1)
            k.fehler += QByteArray::fromHex(t[1]) + '\n';
    }
}

void TestKlassenraum::SageKlasse(const QByteArray& befehl)
{
    FKlasse.prozess->write(befehl + '\n');
}

QList<Klasse::Zeile> TestKlassenraum::Tabelle()
{
    FKlasse.tabelle = false;
    SageKlasse("tabelle");
    (void)QTest::qWaitFor([this] { return FKlasse.tabelle; }, 5000);
    return FKlasse.zeilen;
}

void TestKlassenraum::Starte(int nummer)
{
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    umgebung.insert(QStringLiteral("BITLAUF_COM1"), FLinie);
    umgebung.insert(QStringLiteral("BITLAUF_COM2"), QStringLiteral("/nonexistent/no-port"));
    umgebung.insert(QStringLiteral("BITLAUF_NETZ_SCHNITTSTELLE"),
                    QString::fromLatin1(netzlabor::Labor::kSchnittstelle));
    umgebung.insert(QStringLiteral("XDG_RUNTIME_DIR"), FOrdner.path());
    umgebung.insert(QStringLiteral("XDG_CONFIG_HOME"),
                    FOrdner.filePath(QStringLiteral("station%1").arg(nummer)));
    FStation[static_cast<std::size_t>(nummer)].Starte(
        this,
        FLabor.Befehl(nummer, kUhren[static_cast<std::size_t>(nummer)],
                      {SOAK_PROGRAMM, "--station", std::to_string(nummer + 1), "0"}),
        umgebung, [] { netzlabor::StirbMitEltern(); });
}

void TestKlassenraum::Sage(int nummer, const QByteArray& befehl)
{
    FStation[static_cast<std::size_t>(nummer)].Sage(befehl);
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
    FStation[static_cast<std::size_t>(nummer)].Beende(nummer + 1, 10000);
}

// Each station in turn sends a text to all (15); both others receive it whole.
void TestKlassenraum::textKommtBeiAllenAn()
{
    for (int sender = 0; sender < kStationen; ++sender) {
        for (Station& s : FStation)
            s.empfangen.clear();
        const QByteArray t = soakText(static_cast<char>('A' + 7 * sender), 100);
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
        const QByteArray t = soakText('a', 20).toHex();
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
    const QByteArray t = soakText('K', 30);
    Sage(0, "sende 15 " + t.toHex());
    QTRY_VERIFY_WITH_TIMEOUT(FStation[0].sendet, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!FStation[0].sendet, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(FStation[2].empfangen, t, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(FStation[1].empfangen, t, 5000);
}

// The class window lists the three stations by their PCs' addresses, each
// with the 100 frames it sent, all whole.
void TestKlassenraum::klassenfensterZaehltJedeStation()
{
    QList<Klasse::Zeile> zeilen;
    const auto gezaehlt = [&] {
        QString text;
        for (const Klasse::Zeile& z : zeilen)
            text += QStringLiteral("%1: %2 sent, %3 whole; ")
                        .arg(z.herkunft)
                        .arg(z.gesendet)
                        .arg(z.heil);
        return text + QStringLiteral("dropped by reason: ") +
               QString::fromLatin1(FKlasse.verworfen);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            zeilen = Tabelle();
            return zeilen.size() == kStationen &&
                   std::all_of(zeilen.begin(), zeilen.end(),
                               [](const Klasse::Zeile& z) { return z.gesendet == 100; });
        }(),
        qPrintable(gezaehlt()), 10000);
    for (int i = 0; i < kStationen; ++i) {
        const QString adresse = QString::fromStdString(netzlabor::Labor::Adresse(i));
        const auto zeile = std::find_if(zeilen.begin(), zeilen.end(), [&](const Klasse::Zeile& z) {
            return z.herkunft.contains(QStringLiteral("(") + adresse + QStringLiteral(")"));
        });
        QVERIFY2(zeile != zeilen.end(), qPrintable(adresse));
        QCOMPARE(zeile->heil, 100);
        QCOMPARE(zeile->beschaedigt, 0);
    }
}

// Noise at 30 pulses a minute, 3 bit times long, while station 1 sends
// 200 characters at 250 bit/s (some 20 s, ten pulses or so): the window
// counts as many frames caught by the check code as the receivers mark
// characters damaged, and every damaged frame of the sender in its table
// as the noise's. Each PC maps the others' clocks on its own, to
// within a fraction of a millisecond: a pulse's edge that close to where a
// bit is read may be read differently on two PCs, as on real wires; one
// such frame is allowed between any two of them.
void TestKlassenraum::stoerungZaehltWieDieEmpfaenger()
{
    for (int i = 0; i < kStationen; ++i)
        Sage(i, "rate 250");
    for (Station& s : FStation)
        s.empfangen.clear();
    const QList<Klasse::Zeile> vorher = Tabelle();
    const QByteArray t = soakText('a', 200);
    Sage(0, "sende 15 " + t.toHex());
    QTRY_VERIFY_WITH_TIMEOUT(FStation[0].sendet, 5000);
    // While the frames run (past the text's 40 T off at the start, before
    // its end some 19 s on): a pulse on an idle line is read by receivers as
    // a frame no station sent.
    QTest::qWait(300);
    SageKlasse("stoerung 30 300");
    QTest::qWait(17000);
    SageKlasse("aus");
    QTRY_VERIFY_WITH_TIMEOUT(!FStation[0].sendet, 60000);
    // Past every reader's margin, and the receivers' last characters.
    QTest::qWait(1500);
    FKlasse.erkannt = -1;
    SageKlasse("bilanz");
    QTRY_VERIFY_WITH_TIMEOUT(FKlasse.erkannt >= 0, 5000);
    const QList<Klasse::Zeile> nachher = Tabelle();
    const QString adresse = QString::fromStdString(netzlabor::Labor::Adresse(0));
    int beschaedigt = -1;
    for (const Klasse::Zeile& z : nachher)
        if (z.herkunft.contains(QStringLiteral("(") + adresse + QStringLiteral(")")))
            beschaedigt = z.beschaedigt;
    for (const Klasse::Zeile& z : vorher)
        if (z.herkunft.contains(QStringLiteral("(") + adresse + QStringLiteral(")")))
            beschaedigt -= z.beschaedigt;
    for (int i = 1; i < kStationen; ++i)
        Sage(i, "verworfen");
    QTest::qWait(200);
    qInfo("dropped by reason at station 2: %s; at station 3: %s", FStation[1].verworfen.constData(),
          FStation[2].verworfen.constData());
    const int e1 = beschaedigte(FStation[1].empfangen);
    const int e2 = beschaedigte(FStation[2].empfangen);
    qInfo("damaged at the receivers: %d and %d; the window: %d caught, %d missed, %d damaged "
          "frames; it dropped by reason: %s",
          e1, e2, FKlasse.erkannt, FKlasse.uebersehen, beschaedigt, FKlasse.verworfen.constData());
    QVERIFY(FKlasse.erkannt + FKlasse.uebersehen > 0); // the noise hit something
    QVERIFY(std::abs(e1 - e2) <= 1);
    // Only the noise damaged the sender's frames here, and the window knows
    // it of each, those the receivers read out of step after a pulse
    // included; the frames they read in a rest, which no one sent, are the
    // noise's but no station's.
    QVERIFY2(beschaedigt > 0 && beschaedigt <= FKlasse.erkannt + FKlasse.uebersehen,
             qPrintable(QStringLiteral("%1 damaged, %2 judged hit")
                            .arg(beschaedigt)
                            .arg(FKlasse.erkannt + FKlasse.uebersehen)));
    QVERIFY2(std::abs(FKlasse.erkannt - e1) <= 1 && std::abs(FKlasse.erkannt - e2) <= 1,
             "the window counts as many frames caught as the receivers mark damaged");
    for (int i = 0; i < kStationen; ++i)
        Sage(i, "rate 1000");
}

// A second class window's noise is refused by the stations, counted as such,
// as long as the first one is there; once it has left, the second is the
// line's noise source.
void TestKlassenraum::zweiteStoerquelleAbgewiesen()
{
    const auto zweitquelle = [this](int nummer) {
        FStation[static_cast<std::size_t>(nummer)].zweitquelle = -1;
        Sage(nummer, "zweitquelle");
        (void)QTest::qWaitFor(
            [&] { return FStation[static_cast<std::size_t>(nummer)].zweitquelle >= 0; }, 5000);
        return FStation[static_cast<std::size_t>(nummer)].zweitquelle;
    };
    const int vorher = zweitquelle(1);
    QCOMPARE(vorher, 0);
    Klasse erste = std::exchange(FKlasse, Klasse{});
    StarteKlasse();
    QTRY_VERIFY_WITH_TIMEOUT(FKlasse.bereit, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            SageKlasse("jetzt");
            return zweitquelle(1) > 0 && zweitquelle(2) > 0;
        }(),
        20000);
    // The first leaves: the second's noise is taken from then on.
    erste.prozess->write("ende\n");
    QVERIFY(erste.prozess->waitForFinished(10000));
    QTest::qWait(2000); // its writer found gone (lease, next round)
    const int danach = zweitquelle(1);
    SageKlasse("jetzt");
    QTest::qWait(1000);
    QCOMPARE(zweitquelle(1), danach);
}

void TestKlassenraum::cleanupTestCase()
{

    for (int i = 0; i < kStationen; ++i)
        Beende(i);
    if (FKlasse.prozess) {
        SageKlasse("ende");
        if (!FKlasse.prozess->waitForFinished(10000))
            FKlasse.prozess->kill();
        if (!FKlasse.fehler.isEmpty())
            qInfo("the class window said: %s", FKlasse.fehler.constData());
    }
}

QTEST_GUILESS_MAIN(TestKlassenraum)
#include "tst_klassenraum.moc"
