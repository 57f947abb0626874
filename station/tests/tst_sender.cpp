// The sender against a recording line: what it drives, in which order, and
// what it reports.
#include "aufzeichnung.h"
#include "mTEmpfaenger.h"
#include "mTSender.h"
#include "uUtil.h"

#include <QTest>

namespace {

using Clock = std::chrono::steady_clock;

QString alsText(const std::vector<bool>& pegel)
{
    QString s;
    for (const bool b : pegel)
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

QString praeambel()
{
    return QStringLiteral("1") + QString(40, QLatin1Char('0'));
}

// Start bit, the 20 frame bits and the off level that begins the rest.
QString rahmen(int ziel, int quelle, unsigned char daten)
{
    const unsigned wort = (unsigned(ziel) << 16) | (unsigned(quelle) << 12) |
                          (unsigned(daten) << 4) |
                          Crc4(static_cast<std::uint16_t>((ziel * 16 + quelle) * 256 + daten));
    QString s = QStringLiteral("1");
    for (int bit = 19; bit >= 0; --bit)
        s += (wort >> bit) & 1u ? QLatin1Char('1') : QLatin1Char('0');
    return s + QLatin1Char('0');
}

// What the main thread saw of one sender.
struct Bericht
{
    int starts = 0;
    int enden = 0;
    int kollisionen = 0;
    bool endeNachStart = false;
    int pruefcodeAmEnde = -1;
    int baudAmEnde = 0;
    Clock::time_point startZeit;
    Clock::time_point endeZeit;
};

} // namespace

class TestSender : public QObject
{
    Q_OBJECT

    std::unique_ptr<AufzeichnendeLeitung> leitung;
    Bericht bericht;

    // A configured sender with every event reporting into bericht.
    TSender* neuerSender(std::int32_t baud, const platform::AnsiString& text,
                         bool kollisionMelden = true)
    {
        auto* s = new TSender;
        s->SetzeBaud(baud);
        s->SetzeZiel(3);
        s->SetzeQuelle(3);
        s->SetzeNetz(leitung.get());
        s->SetzeText(text);
        s->OnStart = [this] {
            ++bericht.starts;
            bericht.startZeit = Clock::now();
        };
        s->OnEnde = [this, s] {
            bericht.endeNachStart = bericht.starts == 1;
            ++bericht.enden;
            bericht.pruefcodeAmEnde = s->HolePruefcode();
            bericht.baudAmEnde = s->HoleBaud();
            bericht.endeZeit = Clock::now();
        };
        if (kollisionMelden)
            s->OnKollision = [this] { ++bericht.kollisionen; };
        return s;
    }

    // Starts the sender and serves its hand-overs until it has freed itself.
    void laufe(TSender* s)
    {
        const int vorher = platform::TThread::RunningCount();
        s->Start();
        QVERIFY(platform::waitWhileServing(
            [&] { return platform::TThread::RunningCount() == vorher; }, 60000));
        QCOMPARE(bericht.starts, 1);
        QCOMPARE(bericht.enden, 1);
        QVERIFY(bericht.endeNachStart);
    }

private slots:
    void init()
    {
        leitung = std::make_unique<AufzeichnendeLeitung>();
        bericht = {};
    }

    void drivesPreambleFramesAndLeavesTheLineOff_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("empty") << QByteArray() << praeambel();
        QTest::newRow("W from 3 to 3")
            << QByteArray("W") << praeambel() + "1" + "00110011010101111111" + "0";
        QTest::newRow("line break")
            << QByteArray("\r\n") << praeambel() + rahmen(3, 3, 13) + rahmen(3, 3, 10);
        QTest::newRow("above 127")
            << QByteArray("\xE4\xFF") << praeambel() + rahmen(3, 3, 0xE4) + rahmen(3, 3, 0xFF);
    }
    void drivesPreambleFramesAndLeavesTheLineOff()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, erwartet);
        laufe(neuerSender(2000, text.toStdString()));
        QCOMPARE(alsText(leitung->pegel()), erwartet);
        QCOMPARE(bericht.kollisionen, 0);
        if (!text.isEmpty())
            QCOMPARE(bericht.pruefcodeAmEnde,
                     int(Crc4(static_cast<std::uint16_t>(0x3300 + (unsigned char)text.back()))));
    }

    // Each drive begins its own slot, counted from the start report: 41 for
    // the preamble, 24 per frame, the last rest waited out before the end is
    // reported. Waits never end early, so these lower bounds hold on any
    // machine.
    void eachDriveKeepsItsSlot()
    {
        const int baud = 500; // T = 2 ms
        const auto takt = std::chrono::milliseconds(2);
        laufe(neuerSender(baud, "AB"));
        const auto zeiten = leitung->zeiten();
        QCOMPARE(int(zeiten.size()), 41 + 2 * 22);
        std::vector<int> schlitze;
        for (int i = 0; i < 41; ++i)
            schlitze.push_back(i);
        for (int f = 0; f < 2; ++f)
            for (int i = 0; i < 22; ++i)
                schlitze.push_back(41 + 24 * f + i);
        for (std::size_t i = 0; i < zeiten.size(); ++i)
            QVERIFY2(zeiten[i] - bericht.startZeit >= schlitze[i] * takt,
                     qPrintable(QString::number(i)));
        QVERIFY(bericht.endeZeit - bericht.startZeit >= (41 + 24 * 2) * takt);
    }

    void rateBelowOneSendsNothingButReportsStartAndEnd_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("0") << 0;
        QTest::newRow("-250") << -250;
    }
    void rateBelowOneSendsNothingButReportsStartAndEnd()
    {
        QFETCH(int, baud);
        laufe(neuerSender(baud, "Hallo"));
        QVERIFY(leitung->pegel().empty());
    }

    // A plain stop request completes the preamble or the frame in progress.
    void stopIsHonouredBeforeTheNextCharacter_data()
    {
        QTest::addColumn<int>("beiDrive");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("during preamble") << 5 << praeambel();
        QTest::newRow("during first frame") << 41 + 5 << praeambel() + rahmen(3, 3, 'a');
        QTest::newRow("in the rest") << 41 + 22 << praeambel() + rahmen(3, 3, 'a');
    }
    void stopIsHonouredBeforeTheNextCharacter()
    {
        QFETCH(int, beiDrive);
        QFETCH(QString, erwartet);
        TSender* s = neuerSender(2000, "abc");
        leitung->nachSetzen = [s, beiDrive](int n) {
            if (n == beiDrive)
                s->Terminate();
        };
        laufe(s);
        QCOMPARE(alsText(leitung->pegel()), erwartet);
    }

    // The window closing: the wait is cut short, the line left off.
    void abortEndsAtOnceWithTheLineOff()
    {
        TSender* s = neuerSender(10, "abc"); // T = 100 ms: 11 s unless cut short
        leitung->nachSetzen = [s](int n) {
            if (n == 5)
                s->Abort();
        };
        laufe(s);
        QCOMPARE(alsText(leitung->pegel()), praeambel().left(5) + "0");
    }

    // Addresses are read once per character: the frame in progress keeps the
    // old ones and its check code matches its bits; the rate is read once.
    void addressChangeTakesEffectFromTheNextFrame()
    {
        TSender* s = neuerSender(2000, "xy");
        leitung->nachSetzen = [s](int n) {
            if (n == 41 + 3) {
                s->SetzeZiel(5);
                s->SetzeQuelle(9);
                s->SetzeBaud(10);
            }
        };
        laufe(s);
        QCOMPARE(alsText(leitung->pegel()), praeambel() + rahmen(3, 3, 'x') + rahmen(5, 9, 'y'));
        QCOMPARE(bericht.baudAmEnde, 10);
    }

    void everyBitReadBackWrongIsOneCollision_data()
    {
        QTest::addColumn<bool>("verkehrt");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kollisionen");
        QTest::newRow("idle bus") << false << QByteArray("W") << 0;
        QTest::newRow("preamble only") << true << QByteArray() << 41;
        QTest::newRow("one frame") << true << QByteArray("W") << 41 + 22;
        QTest::newRow("two frames") << true << QByteArray("Wx") << 41 + 2 * 22;
    }
    void everyBitReadBackWrongIsOneCollision()
    {
        QFETCH(bool, verkehrt);
        QFETCH(QByteArray, text);
        QFETCH(int, kollisionen);
        leitung->verkehrt = verkehrt;
        laufe(neuerSender(2000, text.toStdString()));
        QCOMPARE(bericht.kollisionen, kollisionen);
    }

    void unassignedCollisionEventChangesNothing()
    {
        leitung->verkehrt = true;
        laufe(neuerSender(2000, "W", false));
        QCOMPARE(alsText(leitung->pegel()), praeambel() + rahmen(3, 3, 'W'));
    }

    void newSenderDefaults()
    {
        TSender s;
        QCOMPARE(int(s.HoleZiel()), 1);
        QCOMPARE(int(s.HoleQuelle()), 7);
        QCOMPARE(int(s.HolePruefcode()), 7);
        QCOMPARE(int(s.HoleDaten()), 0);
        QCOMPARE(s.HoleBaud(), 0);
        QVERIFY(s.FreeOnTerminate());
    }
};

QTEST_GUILESS_MAIN(TestSender)
#include "tst_sender.moc"
