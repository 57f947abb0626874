// Line access: the serial port's exact system calls and the virtual bus.
#include "fakeserial.h"
#include "mTNetzHW.h"
#include "platform/dialogs.h"

#include <QTest>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int kFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

QString oeffnen(const QString& pfad, int fd)
{
    return QStringLiteral("open %1 %2").arg(pfad).arg(kFlags) + QLatin1Char('\n') +
           QStringLiteral(
               "isatty %1\nioctl %1 TIOCEXCL\nioctl %1 TIOCMBIC RTS\nioctl %1 TIOCMBIC DTR")
               .arg(fd);
}

// A bus name of its own for each test, removed afterwards.
std::string eigenerBus(const char* zusatz)
{
    return "test-" + std::to_string(getpid()) + "-" + zusatz;
}

} // namespace

class TestNetzHW : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSerial> fake;
    QStringList meldungen;
    std::vector<std::string> busse;

    std::string bus(const char* zusatz)
    {
        busse.push_back(eigenerBus(zusatz));
        return busse.back();
    }

private slots:
    void init()
    {
        fake = std::make_unique<FakeSerial>();
        station::setSerialSystem(fake.get());
        meldungen.clear();
        platform::setMessagePresenter(
            [this](platform::MessageKind, const QString& text) { meldungen << text; });
    }
    void cleanup()
    {
        station::setSerialSystem(nullptr);
        platform::setMessagePresenter({});
        for (int n = 1; n <= 10; ++n)
            unsetenv(("BITLAUF_COM" + std::to_string(n)).c_str());
        for (const auto& name : busse)
            station::entferneBus(name);
        busse.clear();
    }

    void openTakesThePortExclusivelyWithRtsAndDtrOff_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("umgebung");
        QTest::addColumn<QString>("pfad");
        QTest::newRow("COM1") << 1 << QString() << "/dev/ttyS0";
        QTest::newRow("COM2") << 2 << QString() << "/dev/ttyS1";
        QTest::newRow("COM10") << 10 << QString() << "/dev/ttyS9";
        QTest::newRow("USB adapter") << 2 << "/dev/ttyUSB0"
                                     << "/dev/ttyUSB0";
    }
    void openTakesThePortExclusivelyWithRtsAndDtrOff()
    {
        QFETCH(int, port);
        QFETCH(QString, umgebung);
        QFETCH(QString, pfad);
        if (!umgebung.isEmpty())
            setenv(("BITLAUF_COM" + std::to_string(port)).c_str(), qPrintable(umgebung), 1);
        TNetzHW netz;
        netz.Oeffne(static_cast<std::uint8_t>(port));
        QCOMPARE(fake->calls().join(QLatin1Char('\n')), oeffnen(pfad, 100));
        QVERIFY(meldungen.isEmpty());
    }

    void eachLineOperationIsOneModemControlCall()
    {
        TNetzHW netz;
        netz.Oeffne(1);
        fake->vergiss();
        netz.SetzeLeitung(true);
        netz.SetzeLeitung(false);
        QVERIFY(!netz.LiesLeitung());
        fake->setzeCts(true);
        QVERIFY(netz.LiesLeitung());
        netz.Schliesse();
        netz.Schliesse();
        netz.SetzeLeitung(true);
        QVERIFY(!netz.LiesLeitung());
        QCOMPARE(fake->calls(),
                 (QStringList{"ioctl 100 TIOCMBIS RTS", "ioctl 100 TIOCMBIC RTS",
                              "ioctl 100 TIOCMGET", "ioctl 100 TIOCMGET", "close 100"}));
    }

    // An idle serial port is waited on, not polled, where the driver can wait
    // for a CTS change; elsewhere it is polled. Either wait sees CTS come on,
    // and a stop ends it at once.
    void idleSerialPortWaitsForCts_data()
    {
        QTest::addColumn<bool>("kannWarten");
        QTest::addColumn<bool>("stoppen");
        QTest::newRow("modem wait, CTS on") << true << false;
        QTest::newRow("modem wait, stop") << true << true;
        QTest::newRow("polling, CTS on") << false << false;
        QTest::newRow("polling, stop") << false << true;
    }
    void idleSerialPortWaitsForCts()
    {
        QFETCH(bool, kannWarten);
        QFETCH(bool, stoppen);
        fake->kannWarten = kannWarten;
        TNetzHW netz;
        netz.Oeffne(1);
        std::atomic<bool> halt{false};
        std::atomic<station::Zeit> start{-2};
        const station::Zeit vorher = netz.Jetzt();
        std::thread warter(
            [&] { start.store(netz.WarteAufStart(vorher, 100, [&] { return halt.load(); })); });
        // Whatever fails below, the waiter ends before the line object.
        struct Ende
        {
            std::atomic<bool>& halt;
            TNetzHW& netz;
            std::thread& t;
            ~Ende()
            {
                halt.store(true);
                netz.Wecke();
                t.join();
            }
        } ende{halt, netz, warter};

        if (kannWarten) {
            QTRY_COMPARE(fake->wartende(), 1);
        } else {
            QTRY_VERIFY(fake->calls().count(QStringLiteral("ioctl 100 TIOCMGET")) >= 3);
            QCOMPARE(fake->wartezahl(), 0);
        }
        if (stoppen) {
            halt.store(true);
            netz.Wecke();
            QTRY_COMPARE(start.load(), station::Zeit(-1));
        } else {
            fake->setzeCts(true);
            QTRY_VERIFY(start.load() >= vorher);
        }
        if (kannWarten)
            QCOMPARE(fake->wartezahl(), 1);
    }

    void failedOpenReportsTheErrorAndKeepsThePreviousPort_data()
    {
        QTest::addColumn<int>("openFehler");
        QTest::addColumn<bool>("tty");
        QTest::addColumn<int>("exclFehler");
        QTest::addColumn<QString>("meldung");
        QTest::addColumn<QStringList>("danach");
        QTest::newRow("missing") << ENOENT << true << 0 << "Fehler: 2" << QStringList{};
        QTest::newRow("not a tty")
            << 0 << false << 0 << "Fehler: 25" << QStringList{"isatty 101", "close 101"};
        QTest::newRow("held by another")
            << 0 << true << EBUSY << "Fehler: 16"
            << QStringList{"isatty 101", "ioctl 101 TIOCEXCL", "close 101"};
    }
    void failedOpenReportsTheErrorAndKeepsThePreviousPort()
    {
        QFETCH(int, openFehler);
        QFETCH(bool, tty);
        QFETCH(int, exclFehler);
        QFETCH(QString, meldung);
        QFETCH(QStringList, danach);
        TNetzHW netz;
        netz.Oeffne(1);
        fake->vergiss();
        fake->openFehler = openFehler;
        fake->tty = tty;
        fake->ioctlFehler = exclFehler;
        netz.Oeffne(2);
        QCOMPARE(meldungen, QStringList{meldung});
        netz.SetzeLeitung(true);
        QStringList erwartet{QStringLiteral("open /dev/ttyS1 %1").arg(kFlags)};
        erwartet << danach << QStringLiteral("ioctl 100 TIOCMBIS RTS");
        QCOMPARE(fake->calls(), erwartet);
    }

    void failedOpenAfterCloseLeavesNoPort()
    {
        TNetzHW netz;
        netz.Oeffne(1);
        netz.Schliesse();
        fake->openFehler = EACCES;
        netz.Oeffne(1);
        QCOMPARE(meldungen, QStringList{"Fehler: 13"});
        QVERIFY(!netz.HatPort());
    }

    void openingOverAnOpenPortReleasesIt()
    {
        TNetzHW netz;
        netz.Oeffne(1);
        netz.Oeffne(2);
        QCOMPARE(fake->offen(), 1);
        QVERIFY(fake->calls().contains(QStringLiteral("close 100")));
    }

    void realSystemRefusesWhatIsNoSerialPort_data()
    {
        QTest::addColumn<QString>("geraet");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("missing") << "/dev/bitlauf-gibt-es-nicht"
                                 << "Fehler: 2";
        QTest::newRow("not a tty") << "/dev/null"
                                   << "Fehler: 25";
    }
    void realSystemRefusesWhatIsNoSerialPort()
    {
        QFETCH(QString, geraet);
        QFETCH(QString, meldung);
        station::setSerialSystem(nullptr);
        setenv("BITLAUF_COM3", qPrintable(geraet), 1);
        TNetzHW netz;
        netz.Oeffne(3);
        QCOMPARE(meldungen, QStringList{meldung});
        QVERIFY(!netz.HatPort());
    }

    void busIsAWiredOr()
    {
        const std::string name = bus("oder");
        TNetzHW a, b, c;
        a.OeffneBus(name);
        b.OeffneBus(name);
        c.OeffneBus(name);
        for (int muster = 0; muster < 8; ++muster) {
            a.SetzeLeitung(muster & 1);
            b.SetzeLeitung(muster & 2);
            c.SetzeLeitung(muster & 4);
            const bool an = muster != 0;
            QCOMPARE(a.LiesLeitung(), an);
            QCOMPARE(b.LiesLeitung(), an);
            QCOMPARE(c.LiesLeitung(), an);
        }
        QVERIFY(meldungen.isEmpty());
    }

    void busesAreSeparateAndReachableThroughThePortVariable()
    {
        const std::string eins = bus("eins");
        const std::string zwei = bus("zwei");
        setenv("BITLAUF_COM2", ("sim:" + eins).c_str(), 1);
        TNetzHW ueberPort, direkt, anderer;
        ueberPort.Oeffne(2);
        direkt.OeffneBus(eins);
        anderer.OeffneBus(zwei);
        ueberPort.SetzeLeitung(true);
        QVERIFY(direkt.LiesLeitung());
        QVERIFY(!anderer.LiesLeitung());
        QVERIFY(fake->calls().isEmpty());
        QVERIFY(meldungen.isEmpty());
    }

    // Other programs on this machine may be using the default bus: this test
    // opens it but never drives it.
    void defaultBusThroughSim()
    {
        setenv("BITLAUF_COM1", "sim", 1);
        TNetzHW netz;
        netz.Oeffne(1);
        QVERIFY(netz.HatPort());
        QVERIFY(fake->calls().isEmpty());
        QVERIFY(meldungen.isEmpty());
    }

    void closingOrFreeingAStationReleasesItsLevel()
    {
        const std::string name = bus("frei");
        TNetzHW leser;
        leser.OeffneBus(name);
        {
            TNetzHW treiber;
            treiber.OeffneBus(name);
            treiber.SetzeLeitung(true);
            QVERIFY(leser.LiesLeitung());
            treiber.Schliesse();
            QVERIFY(!leser.LiesLeitung());
            treiber.OeffneBus(name);
            treiber.SetzeLeitung(true);
        }
        QVERIFY(!leser.LiesLeitung());
    }

    void deadStationsLevelIsClearedOnTheNextOpen()
    {
        const std::string name = bus("tot");
        TNetzHW leser;
        leser.OeffneBus(name);
        const pid_t kind = fork();
        if (kind == 0) {
            auto* netz = new TNetzHW; // never freed: the process dies holding the line
            netz->OeffneBus(name);
            netz->SetzeLeitung(true);
            _exit(0);
        }
        QVERIFY(kind > 0);
        int status = 0;
        QCOMPARE(waitpid(kind, &status, 0), kind);
        QVERIFY(leser.LiesLeitung());
        TNetzHW neu;
        neu.OeffneBus(name);
        QVERIFY(!leser.LiesLeitung());
        QVERIFY(!neu.LiesLeitung());
    }

    void fullBusRefusesAnotherStation()
    {
        const std::string name = bus("voll");
        std::vector<std::unique_ptr<TNetzHW>> stationen;
        for (int i = 0; i < 64; ++i) {
            stationen.push_back(std::make_unique<TNetzHW>());
            stationen.back()->OeffneBus(name);
        }
        QVERIFY(meldungen.isEmpty());
        TNetzHW zuviel;
        zuviel.OeffneBus(name);
        QCOMPARE(meldungen, QStringList{"Fehler: 16"});
        stationen.pop_back();
        zuviel.OeffneBus(name);
        QVERIFY(zuviel.HatPort());
    }

    void busNamesCannotLeaveTheirDirectory_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("objekt");
        QTest::newRow("default") << QByteArray("") << QByteArray("/bitlauf-linie");
        QTest::newRow("plain") << QByteArray("Labor_2-a") << QByteArray("/bitlauf-linie-Labor_2-a");
        QTest::newRow("path") << QByteArray("../x/y")
                              << QByteArray("/bitlauf-linie-%2E%2E%2Fx%2Fy");
        QTest::newRow("blank and umlaut")
            << QByteArray("a b\xE4") << QByteArray("/bitlauf-linie-a%20b%E4");
    }
    void busNamesCannotLeaveTheirDirectory()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, objekt);
        QCOMPARE(QByteArray::fromStdString(station::busObjektName(name.toStdString())), objekt);
    }
};

QTEST_GUILESS_MAIN(TestNetzHW)
#include "tst_netzhw.moc"
