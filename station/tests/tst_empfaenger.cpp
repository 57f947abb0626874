// The receiver against a line that plays frames by the order of its reads.
#include "aufzeichnung.h"
#include "mTEmpfaenger.h"
#include "uUtil.h"

#include <QTest>

namespace {

// The 20 bits of a correct frame, bit 1 first; kippen flips bits (1 to 20).
std::vector<bool> rahmen(int ziel, int quelle, unsigned char daten, std::vector<int> kippen = {})
{
    // Packs the frame MSB-first as destination in bits 19–16, source in 15–12, data in 11–4 and
    // the check code in 3–0. The check code is taken over the upper 16 bits, ziel*4096 +
    // quelle*256 + daten; for ziel 3, quelle 7, 'A' that is 0x3741.
    const unsigned wort = (unsigned(ziel) << 16) | (unsigned(quelle) << 12) |
                          (unsigned(daten) << 4) |
                          Crc4(static_cast<std::uint16_t>((ziel * 16 + quelle) * 256 + daten));
    std::vector<bool> bits;
    // Frame bit 1 is bit 19 of wort. So kippen {4} flips the lowest destination bit, and {16}
    // flips the lowest data bit, which turns 'A' (0x41) into '@' (0x40). {20} flips the last
    // check-code bit.
    for (int bit = 19; bit >= 0; --bit)
        bits.push_back(((wort >> bit) & 1u) != 0);
    for (const int k : kippen)
        bits[static_cast<std::size_t>(k - 1)] = !bits[static_cast<std::size_t>(k - 1)];
    return bits;
}

using Texte = QList<QByteArray>;

} // namespace

class TestEmpfaenger : public QObject
{
    Q_OBJECT

    std::unique_ptr<FolgeLeitung> leitung;
    std::unique_ptr<PlanLeitung> plan;
    Texte empfangen; // main thread only
    TEmpfaenger* empfaenger = nullptr;
    // Thread count taken in init; beende and cleanup treat a return to it as "the receiver's
    // thread has ended".
    int vorher = 0;

    void starte(int baud, int eigene, bool alle, TNetzHW* netz = nullptr)
    {
        // Each run makes a fresh receiver; the raw pointer is kept only to configure it, stop it
        // and reach it from callbacks.
        empfaenger = new TEmpfaenger;
        empfaenger->SetzeBaud(baud);
        empfaenger->SetzeEigeneAdresse(static_cast<std::uint8_t>(eigene));
        empfaenger->SetzeAlle(alle);
        // Without an explicit line the receiver reads the FolgeLeitung made in init.
        empfaenger->SetzeNetz(netz != nullptr ? netz : leitung.get());
        // The callback captures this receiver, not the member, so it keeps reading from the object
        // that raised it even if empfaenger is later replaced.
        TEmpfaenger* e = empfaenger;
        empfaenger->OnEmpfang = [this, e] {
            empfangen << QByteArray::fromStdString(e->HoleText());
        };
        empfaenger->Start();
    }

    bool warteAuf(int anzahl)
    {
        // False if fewer than anzahl texts arrived before the time limit; events keep being served
        // meanwhile, so the callback's appends land.
        return platform::waitWhileServing([&] { return empfangen.size() >= anzahl; }, 60000);
    }

    bool beende()
    {
        // Terminate only asks the thread to stop; success is the running count falling back to
        // vorher.
        empfaenger->Terminate();
        return platform::waitWhileServing(
            [&] { return platform::TThread::RunningCount() == vorher; }, 60000);
    }

private slots:
    void init()
    {
        leitung = std::make_unique<FolgeLeitung>();
        empfangen.clear();
        vorher = platform::TThread::RunningCount();
    }
    // A check that failed leaves no receiver running on a line being freed.
    void cleanup()
    {
        if (platform::TThread::RunningCount() != vorher && empfaenger != nullptr)
            QVERIFY(beende());
        // Released only after the receiver is stopped, since a running receiver may still be
        // reading the plan.
        plan.reset();
    }

    void deliversByAddressAndCheckCode_data()
    {
        QTest::addColumn<int>("eigene");
        QTest::addColumn<bool>("alle");
        QTest::addColumn<int>("ziel");
        QTest::addColumn<QList<int>>("kippen");
        QTest::addColumn<QByteArray>("text");
        // A one-byte text holding a zero, which is what the all-zero preamble decodes to when it
        // is delivered.
        const QByteArray null(1, '\0');
        // An expected empty text means the receiver still reported once but handed over nothing.
        // Station 3 ignores the preamble unless alle is set.
        QTest::newRow("preamble, station 3") << 3 << false << 0 << QList<int>{} << QByteArray();
        QTest::newRow("preamble, station 0") << 0 << false << 0 << QList<int>{} << null;
        QTest::newRow("preamble, all frames") << 3 << true << 0 << QList<int>{} << null;
        QTest::newRow("for this station") << 3 << false << 3 << QList<int>{} << QByteArray("A");
        QTest::newRow("for another") << 3 << false << 5 << QList<int>{} << QByteArray();
        QTest::newRow("for another, all frames")
            << 3 << true << 5 << QList<int>{} << QByteArray("A");
        QTest::newRow("for every station") << 3 << false << 15 << QList<int>{} << QByteArray("A");
        // With address 19 a frame for 3 is not delivered, while destination 15 still reaches it.
        QTest::newRow("own address 19, for 3") << 19 << false << 3 << QList<int>{} << QByteArray();
        QTest::newRow("own address 19, for 15")
            << 19 << false << 15 << QList<int>{} << QByteArray("A");
        // A damaged frame is delivered whatever its address, as its character followed by "~".
        QTest::newRow("damaged, for another")
            << 3 << false << 5 << QList<int>{20} << QByteArray("A~");
        QTest::newRow("damaged address") << 3 << false << 3 << QList<int>{4} << QByteArray("A~");
        QTest::newRow("damaged data") << 3 << true << 3 << QList<int>{16} << QByteArray("@~");
    }
    void deliversByAddressAndCheckCode()
    {
        QFETCH(int, eigene);
        QFETCH(bool, alle);
        QFETCH(int, ziel);
        QFETCH(QList<int>, kippen);
        QFETCH(QByteArray, text);
        // Destination 0 without flips stands for the preamble and is sent as twenty off bits
        // rather than built by rahmen.
        if (ziel == 0 && kippen.isEmpty())
            leitung->rahmen(std::vector<bool>(20, false)); // the preamble
        else
            leitung->rahmen(rahmen(ziel, 7, 'A', std::vector<int>(kippen.begin(), kippen.end())));
        starte(1000, eigene, alle);
        QVERIFY(warteAuf(1));
        QVERIFY(beende());
        QCOMPARE(empfangen, Texte{text});
    }

    void framesInARow()
    {
        // The cast keeps 0xFF as 255 before rahmen shifts it into the data field.
        for (const char c : std::string("Hi\r\n\xFF"))
            leitung->rahmen(rahmen(3, 7, static_cast<unsigned char>(c)));
        starte(1000, 3, false);
        QVERIFY(warteAuf(5));
        QVERIFY(beende());
        QCOMPARE(empfangen, (Texte{"H", "i", "\r", "\n", "\xFF"}));
    }

    void lineHeldOnGivesDamagedFramesOfOnes()
    {
        // A line held on reads every bit as 1, giving data 0xFF with a failing check code. So
        // every frame seen must be "\xFF~", however many arrive.
        leitung->dauerhaftAn();
        starte(2000, 3, false);
        QVERIFY(warteAuf(3));
        QVERIFY(beende());
        for (const QByteArray& t : empfangen)
            QCOMPARE(t, QByteArray("\xFF~"));
    }

    // Waiting for a start bit on an idle line does not hold a stop back.
    void stopIsSeenWhileTheLineIsIdle()
    {
        // No frame is ever queued; the test passes only if Terminate ends a thread that is waiting
        // for a start edge.
        starte(10, 3, false);
        QVERIFY(beende());
        QVERIFY(empfangen.isEmpty());
    }

    // No bit time, no reading; a rate set later applies from the next cycle.
    void rateBelowOneReadsNothingUntilARateIsSet()
    {
        leitung->rahmen(rahmen(3, 7, 'A'));
        starte(0, 3, false);
        // Expected to time out: at rate 0 the queued frame must not be read within this short
        // wait.
        QVERIFY(!platform::waitWhileServing([&] { return !empfangen.isEmpty(); }, 50));
        empfaenger->SetzeBaud(1000);
        QVERIFY(warteAuf(1));
        QVERIFY(beende());
        QCOMPARE(empfangen, Texte{"A"});
    }

    // The reading rule against a record, with no clock: the start edge (a
    // line already on counts), the reads at 1.5 to 20.5 bit times after it,
    // the next search from 22.5, and the bit time taken at the edge.
    void readsTheRecordAtItsInstants_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("baudAmStart"); // 0: unchanged
        QTest::addColumn<qint64>("beginn");   // ms; the first search begins at 0
        QTest::addColumn<int>("abstand");     // extra bit times between the frames
        QTest::addColumn<Texte>("erwartet");
        QTest::newRow("edge after the search began")
            << 250 << 0 << qint64(7) << 0 << Texte{"W", "i"};
        QTest::newRow("line already on at the search")
            << 250 << 0 << qint64(0) << 0 << Texte{"W", "i"};
        QTest::newRow("frames apart") << 100 << 0 << qint64(3) << 5 << Texte{"W", "i"};
        QTest::newRow("faster rate chosen while waiting")
            << 250 << 1000 << qint64(5) << 0 << Texte{"W", "i"};
    }
    void readsTheRecordAtItsInstants()
    {
        QFETCH(int, baud);
        QFETCH(int, baudAmStart);
        QFETCH(qint64, beginn);
        QFETCH(int, abstand);
        QFETCH(Texte, erwartet);
        // The rate in force when the edge is taken; all expected instants are computed from it.
        const int gilt = baudAmStart != 0 ? baudAmStart : baud;
        const station::Zeit takt = BitzeitNs(gilt);
        std::vector<station::Flanke> plan;
        const station::Zeit start1 = beginn * station::kMs;
        PlanLeitung::rahmenAb(plan, start1, takt, {rahmen(3, 7, 'W')});
        // The second edge lies 24 bit times, plus abstand, after the first, which is past the
        // search that resumes at 22.5.
        const station::Zeit start2 = start1 + (24 + abstand) * takt;
        PlanLeitung::rahmenAb(plan, start2, takt, {rahmen(3, 7, 'i')});
        this->plan = std::make_unique<PlanLeitung>(plan);
        PlanLeitung& netz = *this->plan;
        if (baudAmStart != 0)
            netz.beimStart = [this, baudAmStart] { empfaenger->SetzeBaud(baudAmStart); };
        starte(baud, 3, false, &netz);
        QVERIFY(warteAuf(2));
        // The third search only begins after the second frame, so waiting for it makes its instant
        // available to check.
        QVERIFY(platform::waitWhileServing([&] { return netz.suchen().size() >= 3; }, 60000));
        QVERIFY(beende());
        QCOMPARE(empfangen, erwartet);

        std::vector<station::Zeit> lesen;
        for (const station::Zeit start : {start1, start2})
            for (int i = 1; i <= 20; ++i)
                lesen.push_back(start + i * takt + takt / 2);
        QCOMPARE(netz.gelesen(), lesen);
        const std::vector<station::Zeit> suchen = netz.suchen();
        QVERIFY(suchen.size() >= 3);
        QCOMPARE(suchen[0], station::Zeit(0));
        QCOMPARE(suchen[1], start1 + 22 * takt + takt / 2);
        QCOMPARE(suchen[2], start2 + 22 * takt + takt / 2);
    }

    void setzeTextReportsOnTheCallingThread()
    {
        // Not started; SetzeText must call OnEmpfang before returning, on this thread.
        TEmpfaenger e;
        QByteArray gesehen;
        e.OnEmpfang = [&] { gesehen = QByteArray::fromStdString(e.HoleText()); };
        e.SetzeText("x~");
        QCOMPARE(gesehen, QByteArray("x~"));
        // Also checks that a fresh receiver is marked to free itself when it terminates.
        QVERIFY(e.FreeOnTerminate());
    }
};

QTEST_GUILESS_MAIN(TestEmpfaenger)
#include "tst_empfaenger.moc"
