// Line access: the serial port's exact system calls and the virtual bus.
#include "fakeserial.h"
#include "mTNetzHW.h"
#include "platform/dialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The exact flags every expected trace records for open: read/write, no controlling terminal,
// non-blocking and close-on-exec. Traces are compared as whole strings, so adding or dropping one
// flag in the opening code breaks every open test.
const int kFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// Builds the trace a successful open leaves: open, the tty check, the exclusive lock, then RTS and
// DTR cleared, joined by newlines in that order. fd is the descriptor FakeSerial hands out, 100
// for the first open of a test.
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
    // The process id keeps two runs of this binary off each other's buses, and zusatz keeps the
    // tests of one run apart, e.g. "test-4711-oder".
    return "test-" + std::to_string(getpid()) + "-" + zusatz;
}

bool gibtObjekt(const std::string& objekt)
{
    // busObjektName yields a name with a leading slash, as the data rows show, so "/dev/shm" plus
    // that name is the object's file path. Only its existence is checked.
    return access(("/dev/shm" + objekt).c_str(), F_OK) == 0;
}

// Runs a program and returns its exit status (-1 when it could not run).
// With fork and exec rather than QProcess: QProcess starts its child sharing
// this process's memory, and under ThreadSanitizer the child's fork handler
// then marks this process as forked while threaded, which ends it at the
// next thread it starts.
int fuehreAus(std::vector<std::string> argumente)
{
    // The pointers point into argumente. It is taken by value and outlives the exec, so they stay
    // valid; execvp needs the closing nullptr.
    std::vector<char*> argv;
    for (std::string& a : argumente)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t kind = fork();
    if (kind == 0) {
        execvp(argv[0], argv.data());
        // Reached only when exec failed. _exit leaves the child without running exit handlers or
        // flushing stdio buffers copied from the parent; 127 is the usual "could not run" status.
        _exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal all give -1. Only a normal exit
    // gives its code, e.g. 0 from a successful useradd.
    if (kind < 0 || waitpid(kind, &status, 0) != kind || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class TestNetzHW : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSerial> fake;
    // Texts the message presenter was asked to show; error tests compare this list against the
    // expected "Fehler: N" lines.
    QStringList meldungen;
    // Names of the buses the current test made, removed in cleanup even when the test failed
    // halfway.
    std::vector<std::string> busse;

    // Records the name before returning it, so cleanup removes the shared object even if the test
    // returns early on a failed check.
    std::string bus(const char* zusatz)
    {
        busse.push_back(eigenerBus(zusatz));
        return busse.back();
    }

private slots:
    // Runs before each test function: a fresh FakeSerial, so call logs and error settings never
    // carry over. setSerialSystem routes TNetzHW's system calls to it.
    void init()
    {
        fake = std::make_unique<FakeSerial>();
        station::setSerialSystem(fake.get());
        meldungen.clear();
        platform::setMessagePresenter(
            [this](platform::MessageKind, const QString& text) { meldungen << text; });
    }
    // Undoes init after each test: the real system calls return, the presenter is dropped, every
    // port variable a test may have set (COM1 to COM10) is cleared, and the recorded buses are
    // removed.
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

    // Without a variable, port n opens /dev/ttyS(n-1), e.g. COM10 gives /dev/ttyS9. A BITLAUF_COMn
    // value replaces the path, as in the USB row.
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
        // Set only for the row that names a device; cleanup clears it again.
        if (!umgebung.isEmpty())
            setenv(("BITLAUF_COM" + std::to_string(port)).c_str(), qPrintable(umgebung), 1);
        TNetzHW netz;
        netz.Oeffne(static_cast<std::uint8_t>(port));
        // The whole trace must match, so an extra or reordered system call during open fails this
        // test.
        QCOMPARE(fake->calls().join(QLatin1Char('\n')), oeffnen(pfad, 100));
        QVERIFY(meldungen.isEmpty());
    }

    void eachLineOperationIsOneModemControlCall()
    {
        TNetzHW netz;
        netz.Oeffne(1);
        // Clears the open trace so only the calls of the line operations below are compared.
        fake->vergiss();
        netz.SetzeLeitung(true);
        netz.SetzeLeitung(false);
        QVERIFY(!netz.LiesLeitung());
        fake->setzeCts(true);
        QVERIFY(netz.LiesLeitung());
        netz.Schliesse();
        // The second close and the calls after it add nothing to the trace: only one
        // TIOCNXCL/close pair appears, and reading without a port gives false without a system
        // call.
        netz.Schliesse();
        netz.SetzeLeitung(true);
        QVERIFY(!netz.LiesLeitung());
        QCOMPARE(fake->calls(), (QStringList{"ioctl 100 TIOCMBIS RTS", "ioctl 100 TIOCMBIC RTS",
                                             "ioctl 100 TIOCMGET", "ioctl 100 TIOCMGET",
                                             "ioctl 100 TIOCNXCL", "close 100"}));
    }

    // An idle serial port is waited on, not polled, where the driver can wait
    // for a CTS change; elsewhere it is polled. Either wait sees CTS come on,
    // and a stop ends it at once.
    void idleSerialPortWaitsForCts_data()
    {
        // The rows cross the two ways of waiting with the two ways a wait ends.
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
        // Tells FakeSerial whether a waiter may block until CTS changes; when false the receiver
        // has to poll.
        fake->kannWarten = kannWarten;
        TNetzHW netz;
        netz.Oeffne(1);
        std::atomic<bool> halt{false};
        // -2 marks "not returned yet". A stopped wait returns -1, and a found start is an instant
        // at or after vorher.
        std::atomic<station::Zeit> start{-2};
        const station::Zeit vorher = netz.Jetzt();
        // WarteAufStart blocks, so it runs on its own thread; the lambda is the stop check it
        // consults.
        std::thread warter(
            [&] { start.store(netz.WarteAufStart(vorher, 100, [&] { return halt.load(); })); });
        // Whatever fails below, the waiter ends before the line object.
        struct Ende
        {
            std::atomic<bool>& halt;
            TNetzHW& netz;
            std::thread& t;
            // Declared after netz and warter, so it is destroyed before them on every return,
            // including a failed QTRY. It stops and wakes the waiter and joins it, so the thread
            // never touches a destroyed TNetzHW and no joinable std::thread is destroyed, which
            // would call std::terminate.
            ~Ende()
            {
                halt.store(true);
                netz.Wecke();
                t.join();
            }
        } ende{halt, netz, warter};

        if (kannWarten) {
            // Retries until exactly one thread is blocked in FakeSerial's wait, so the CTS change
            // or stop below reaches a waiter that is really asleep.
            QTRY_COMPARE(fake->wartende(), 1);
        } else {
            // Three CTS reads show the receiver is polling repeatedly, and a zero wait count shows
            // it never blocked.
            QTRY_VERIFY(fake->calls().count(QStringLiteral("ioctl 100 TIOCMGET")) >= 3);
            QCOMPARE(fake->wartezahl(), 0);
        }
        if (stoppen) {
            halt.store(true);
            netz.Wecke();
            // A stop must end either kind of wait with -1.
            QTRY_COMPARE(start.load(), station::Zeit(-1));
        } else {
            fake->setzeCts(true);
            // CTS coming on ends the wait with a start instant not before vorher.
            QTRY_VERIFY(start.load() >= vorher);
        }
        // Exactly one blocking wait: the receiver did not re-enter the wait after waking.
        if (kannWarten)
            QCOMPARE(fake->wartezahl(), 1);
    }

    // The stop comes after the receiver's last look at it and before the
    // modem wait begins: one interruption ends the wait, and the stop hook
    // sends it once and returns, without waiting for the receiver.
    void stopBetweenTheCheckAndTheWaitEndsTheWait()
    {
        fake->kannWarten = true;
        TNetzHW netz;
        netz.Oeffne(1);
        std::atomic<bool> halt{false};
        std::atomic<bool> einmal{true};
        // FakeSerial calls this right before the waiter blocks. On the first call only (exchange
        // returns true once), a second thread sets the stop and wakes the line. It is joined
        // before the hook returns, so the stop lands between the receiver's last check and its
        // wait.
        fake->vorDemWarten = [&] {
            if (einmal.exchange(false))
                std::thread([&] {
                    halt.store(true);
                    netz.Wecke();
                }).join();
        };
        std::atomic<station::Zeit> start{-2};
        std::thread warter([&] {
            start.store(netz.WarteAufStart(netz.Jetzt(), 100, [&] { return halt.load(); }));
        });
        struct Ende
        {
            TNetzHW& netz;
            std::thread& t;
            ~Ende()
            {
                // Whatever failed: CTS on ends any wait.
                static_cast<FakeSerial&>(station::serialSystem()).setzeCts(true);
                t.join();
            }
        } ende{netz, warter};
        QTRY_COMPARE(start.load(), station::Zeit(-1));
        // One interruption and one wait: the wake sent before the wait began still ended it, and
        // the stop hook sent no further wake.
        QCOMPARE(fake->unterbrechungen(), 1);
        QCOMPARE(fake->wartezahl(), 1);
    }

    void failedOpenReportsTheErrorAndKeepsThePreviousPort_data()
    {
        QTest::addColumn<int>("openFehler");
        QTest::addColumn<bool>("tty");
        QTest::addColumn<int>("exclFehler");
        QTest::addColumn<QString>("meldung");
        QTest::addColumn<QStringList>("danach");
        // Each row fails one step of the open. A missing device gives ENOENT (2) with no further
        // calls. A non-tty gives errno 25, closing descriptor 101. A busy port gives EBUSY (16) at
        // TIOCEXCL, also closing 101. The message carries the errno number.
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
        // Port 1 takes descriptor 100, so the failed attempt gets 101.
        netz.Oeffne(1);
        fake->vergiss();
        fake->openFehler = openFehler;
        fake->tty = tty;
        fake->ioctlFehler = exclFehler;
        netz.Oeffne(2);
        QCOMPARE(meldungen, QStringList{meldung});
        // The line is still driven on descriptor 100. The failed open kept the previous port, and
        // the trace holds no close of 100, so the old port is released only once a new one opens.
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
        // EACCES is 13. With no previous port, the failure leaves the object without one.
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
        // Only one descriptor is left open after the switch.
        QCOMPARE(fake->offen(), 1);
        // Left open to others again.
        const QStringList calls = fake->calls();
        // TIOCNXCL comes directly before the close of 100: the exclusive lock is dropped while the
        // descriptor is still valid.
        QCOMPARE(calls.indexOf(QStringLiteral("ioctl 100 TIOCNXCL")) + 1,
                 calls.indexOf(QStringLiteral("close 100")));
    }

    void realSystemRefusesWhatIsNoSerialPort_data()
    {
        QTest::addColumn<QString>("geraet");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("missing") << "/dev/bitlauf-gibt-es-nicht"
                                 << "Fehler: 2";
        QTest::newRow("not a tty") << "/dev/null"
                                   << "Fehler: 25";
        // Not opened at all: opening a FIFO is seen by its other end.
        QTest::newRow("FIFO") << "fifo"
                              << "Fehler: 25";
        QTest::newRow("regular file") << "datei"
                                      << "Fehler: 25";
        QTest::newRow("folder") << "."
                                << "Fehler: 25";
    }
    void realSystemRefusesWhatIsNoSerialPort()
    {
        QFETCH(QString, geraet);
        QFETCH(QString, meldung);
        // Removed with everything in it when the test function returns.
        QTemporaryDir ordner;
        // Relative names are made inside the temporary folder; "." is the folder itself.
        if (!geraet.startsWith(QLatin1Char('/'))) {
            geraet = ordner.filePath(geraet);
            if (geraet.endsWith(QStringLiteral("fifo")))
                QCOMPARE(mkfifo(qPrintable(geraet), 0600), 0);
            else if (geraet.endsWith(QStringLiteral("datei")))
                QVERIFY(QFile(geraet).open(QIODevice::WriteOnly));
        }
        // Real system calls here, so the kernel's own errors are checked; the next init installs a
        // fresh FakeSerial.
        station::setSerialSystem(nullptr);
        // The variable redirects port 3 to the device of the row.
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
        // Bits 0 to 2 of muster say whether a, b and c drive the line. Every station, drivers
        // included, must read on whenever any bit is set. For example, muster 5 drives a and c and
        // all three read on; only 0 reads off.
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

    // The history a line window takes begins with the level at its first
    // instant, also when the line has not changed since.
    void historyBeginsWithTheLevelAtItsStart()
    {
        const std::string name = bus("verlauf");
        TNetzHW netz;
        netz.OeffneBus(name);
        const station::Zeit t = netz.Jetzt();
        // The line was set on two seconds before t and has not changed since.
        netz.SetzeLeitungUm(true, t - 2000 * station::kMs);
        std::vector<station::Flanke> aus;
        // The window starts one second back. Its only edge is placed at the window's start with
        // the level at that instant, and the value returned lies after that start.
        QVERIFY(netz.HoleVerlauf(t - 1000 * station::kMs, aus) > t - 1000 * station::kMs);
        QCOMPARE(aus.size(), std::size_t(1));
        QCOMPARE(aus[0].zeit, t - 1000 * station::kMs);
        QVERIFY(aus[0].pegel);
    }

    void busesAreSeparateAndReachableThroughThePortVariable()
    {
        const std::string eins = bus("eins");
        const std::string zwei = bus("zwei");
        // The "sim:" prefix makes Oeffne join the named bus instead of a serial device; the empty
        // FakeSerial log confirms no serial call was made.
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
        // Whether the default bus existed before, so the test removes it only if it made it.
        const bool gab = gibtObjekt(station::busObjektName(""));
        setenv("BITLAUF_COM1", "sim", 1);
        {
            TNetzHW netz;
            netz.Oeffne(1);
            QVERIFY(netz.HatPort());
        }
        if (!gab)
            station::entferneBus("");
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
            // Closing withdraws the driver's level at once.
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
            // Without delete no destructor runs, and _exit skips any cleanup, so the dead
            // process's level stays in the shared object.
            auto* netz = new TNetzHW; // never freed: the process dies holding the line
            netz->OeffneBus(name);
            netz->SetzeLeitung(true);
            _exit(0);
        }
        QVERIFY(kind > 0);
        int status = 0;
        QCOMPARE(waitpid(kind, &status, 0), kind);
        // The level outlives its process until someone clears it.
        QVERIFY(leser.LiesLeitung());
        TNetzHW neu;
        // Joining the bus clears levels left by processes that no longer exist, both for the new
        // station and for the existing reader.
        neu.OeffneBus(name);
        QVERIFY(!leser.LiesLeitung());
        QVERIFY(!neu.LiesLeitung());
    }

    void fullBusRefusesAnotherStation()
    {
        const std::string name = bus("voll");
        std::vector<std::unique_ptr<TNetzHW>> stationen;
        // 64 stations fill the bus without a message.
        for (int i = 0; i < 64; ++i) {
            stationen.push_back(std::make_unique<TNetzHW>());
            stationen.back()->OeffneBus(name);
        }
        QVERIFY(meldungen.isEmpty());
        TNetzHW zuviel;
        zuviel.OeffneBus(name);
        // The 65th is refused with EBUSY (16).
        QCOMPARE(meldungen, QStringList{"Fehler: 16"});
        // Destroying one station frees its slot, so the same object can join on a second attempt.
        stationen.pop_back();
        zuviel.OeffneBus(name);
        QVERIFY(zuviel.HatPort());
    }

    // The user's id in every name: another user's bus, or one under the
    // name all users once shared, is never this user's.
    void busNamesCannotLeaveTheirDirectory_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("objekt");
        // The user id (1000 here) is part of every name. Letters, digits, '_' and '-' stay; other
        // bytes become %XX with upper-case hex, so '.' becomes %2E, '/' becomes %2F, a blank
        // becomes %20 and byte E4 becomes %E4. The default bus has no suffix.
        QTest::newRow("default") << QByteArray("") << QByteArray("/bitlauf-linie-1000");
        QTest::newRow("plain") << QByteArray("Labor_2-a")
                               << QByteArray("/bitlauf-linie-1000-Labor_2-a");
        QTest::newRow("path") << QByteArray("../x/y")
                              << QByteArray("/bitlauf-linie-1000-%2E%2E%2Fx%2Fy");
        QTest::newRow("blank and umlaut")
            << QByteArray("a b\xE4") << QByteArray("/bitlauf-linie-1000-a%20b%E4");
    }
    void busNamesCannotLeaveTheirDirectory()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, objekt);
        QCOMPARE(QByteArray::fromStdString(station::busObjektName(name.toStdString(), 1000)),
                 objekt);
        // The one-argument form uses the effective user id.
        QCOMPARE(station::busObjektName(name.toStdString()),
                 station::busObjektName(name.toStdString(), geteuid()));
    }

    // Made before any station: by another user (as root), or by this user
    // but open to others. No station joins it, and each says why.
    void busThatIsNotOnlyThisUsersIsRefused_data()
    {
        QTest::addColumn<bool>("fremd");
        QTest::addColumn<int>("modus");
        QTest::newRow("another user's, 0666") << true << 0666;
        QTest::newRow("another user's, 0600") << true << 0600;
        QTest::newRow("open to all, 0666") << false << 0666;
        QTest::newRow("group may read, 0640") << false << 0640;
        QTest::newRow("others may read, 0604") << false << 0604;
    }
    void busThatIsNotOnlyThisUsersIsRefused()
    {
        QFETCH(bool, fremd);
        QFETCH(int, modus);
        // Only root can give the object to another owner.
        if (fremd && geteuid() != 0)
            QSKIP("another user's object needs root to make");
        const std::string name = bus("fremd");
        const std::string objekt = station::busObjektName(name);
        // O_EXCL makes a fresh object under the test's control. shm_open's mode is reduced by the
        // umask, so the row's mode is set afterwards with fchmod, which is not.
        const int fd = shm_open(objekt.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        // Sized like a real bus, so only owner or mode can be the reason for refusal.
        QCOMPARE(ftruncate(fd, static_cast<off_t>(station::busGroesse())), 0);
        QCOMPARE(fchmod(fd, static_cast<mode_t>(modus)), 0);
        if (fremd)
            QCOMPARE(fchown(fd, 4321, 4321), 0);
        close(fd);
        TNetzHW netz;
        netz.OeffneBus(name);
        QVERIFY(!netz.HatPort());
        QCOMPARE(meldungen,
                 QStringList{QStringLiteral("Der virtuelle Bus /dev/shm%1 gehört einem anderen "
                                            "Benutzer oder ist für andere lesbar oder schreibbar. "
                                            "Die Station tritt ihm nicht bei.")
                                 .arg(QString::fromStdString(objekt))});
    }

    // An object of the name in another layout (another version, another
    // program) is never read as this one.
    void busOfAnotherLayoutIsRefused_data()
    {
        // Rows 0 and 4 overwrite one byte at that offset; -1 halves the object's size instead.
        QTest::addColumn<int>("stelle"); // byte to change; -1: the size
        QTest::newRow("other magic number") << 0;
        QTest::newRow("other version") << 4;
        QTest::newRow("other size") << -1;
    }
    void busOfAnotherLayoutIsRefused()
    {
        QFETCH(int, stelle);
        const std::string name = bus("format");
        {
            // Makes a valid bus; closing the station leaves the object in place for the change
            // below.
            TNetzHW erster;
            erster.OeffneBus(name);
            QVERIFY(erster.HatPort());
        }
        const int fd = shm_open(station::busObjektName(name).c_str(), O_RDWR, 0);
        QVERIFY(fd >= 0);
        if (stelle < 0) {
            QCOMPARE(ftruncate(fd, static_cast<off_t>(station::busGroesse() / 2)), 0);
        } else {
            const unsigned char anders = 0x5A;
            QCOMPARE(pwrite(fd, &anders, 1, stelle), ssize_t(1));
        }
        close(fd);
        TNetzHW netz;
        netz.OeffneBus(name);
        QVERIFY(!netz.HatPort());
        QCOMPARE(meldungen,
                 QStringList{QStringLiteral("Der virtuelle Bus /dev/shm%1 hat ein "
                                            "anderes Format (eine andere Version von "
                                            "Bitlauf). Die Station tritt ihm nicht bei.")
                                 .arg(QString::fromStdString(station::busObjektName(name)))});
    }

    // Two users on one machine, each with a station on the default bus:
    // two buses, each only its user's, neither hearing the other.
    void twoUsersHaveADefaultBusEach()
    {
        // Making and running as a second user needs root.
        if (geteuid() != 0)
            QSKIP("a second user needs root to make");
        const QString benutzer = QStringLiteral("nlpruef%1").arg(getpid());
        if (fuehreAus({"useradd", "--no-create-home", "--shell", "/usr/sbin/nologin",
                       benutzer.toStdString()}) != 0)
            QSKIP("useradd failed");
        // Declared before Aufraeumen, so the user is deleted only after its object is unlinked,
        // whichever check fails.
        struct Weg
        {
            QString benutzer;
            ~Weg() { fuehreAus({"userdel", benutzer.toStdString()}); }
        } weg{benutzer};
        const passwd* eintrag = getpwnam(qPrintable(benutzer));
        QVERIFY(eintrag != nullptr);
        const uid_t uid = eintrag->pw_uid;
        const gid_t gid = eintrag->pw_gid;
        // The name the second user's default bus must get, distinct from this user's by the id.
        const std::string seins = station::busObjektName("", uid);
        struct Aufraeumen
        {
            std::string objekt;
            bool eigenesGab;
            // Removes the other user's object, and this user's default bus only if this test
            // created it.
            ~Aufraeumen()
            {
                shm_unlink(objekt.c_str());
                if (!eigenesGab)
                    station::entferneBus("");
            }
        } aufraeumen{seins, gibtObjekt(station::busObjektName(""))};

        TNetzHW meins;
        meins.OeffneBus("");
        QVERIFY(meins.HatPort());
        // zuKind lets the parent tell the child to end; vomKind carries the child's one-letter
        // answer. The child keeps driving until told to end.
        int zuKind[2], vomKind[2];
        QVERIFY(pipe(zuKind) == 0 && pipe(vomKind) == 0);
        const pid_t kind = fork();
        if (kind == 0) {
            char antwort = 'u';
            // setgid comes first, because once the user id is dropped the process may no longer
            // change its group.
            if (setgid(gid) == 0 && setuid(uid) == 0) {
                auto* netz = new TNetzHW; // the process ends holding it
                netz->OeffneBus("");
                // 'n' means it could not join, 'a' means it found the line already on, and 'j'
                // means it joined a quiet line. 'u' stays when the id change failed.
                antwort = !netz->HatPort() ? 'n' : netz->LiesLeitung() ? 'a' : 'j';
                // Drives its own default bus, which the parent must not hear.
                netz->SetzeLeitung(true);
            }
            (void)!write(vomKind[1], &antwort, 1);
            char ende = 0;
            (void)!read(zuKind[0], &ende, 1);
            _exit(0);
        }
        QVERIFY(kind > 0);
        close(zuKind[0]);
        close(vomKind[1]);
        char antwort = 0;
        // Blocks until the child has answered, and so until it has driven its line, before the
        // parent reads its own.
        QCOMPARE(read(vomKind[0], &antwort, 1), ssize_t(1));
        // The other user's station drives its line on; this one stays off.
        const bool hoertAnderen = meins.LiesLeitung();
        (void)!write(zuKind[1], "x", 1);
        waitpid(kind, nullptr, 0);
        close(zuKind[1]);
        close(vomKind[0]);
        QCOMPARE(antwort, 'j');
        QVERIFY(!hoertAnderen);
        struct stat info
        {
        };
        // The second user's bus exists, is owned by that user and is open to nobody else.
        QCOMPARE(stat(("/dev/shm" + seins).c_str(), &info), 0);
        QCOMPARE(info.st_uid, uid);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QVERIFY(meldungen.isEmpty());
    }

    // Whatever another process wrote into a slot's record: an instant far
    // ahead, one at the end of time, a ring whose oldest entry lies ahead.
    // A waiting receiver neither sleeps past a station's start bit nor
    // spins; its CPU time is read from this process's own clock.
    void garbageInTheRecordNeitherStallsNorSpins_data()
    {
        QTest::addColumn<int>("art");
        QTest::newRow("an hour ahead") << 0;
        QTest::newRow("end of time") << 1;
        QTest::newRow("oldest entry ahead") << 2;
    }
    void garbageInTheRecordNeitherStallsNorSpins()
    {
        QFETCH(int, art);
        const std::string name = bus("muell");
        TNetzHW sender, leser;
        sender.OeffneBus(name);
        leser.OeffneBus(name);
        std::unique_ptr<station::Bus> fremd;
        // Takes a slot of its own on the bus; the raw writes below go into that slot's record.
        QCOMPARE(station::Bus::Oeffne(name, fremd), 0);
        // The object is mapped to write raw 64-bit words into it. The descriptor can be closed at
        // once because the mapping stays.
        const int fd = shm_open(station::busObjektName(name).c_str(), O_RDWR, 0);
        QVERIFY(fd >= 0);
        void* karte =
            mmap(nullptr, station::busGroesse(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        QVERIFY(karte != MAP_FAILED);
        auto wort = [&](std::size_t stelle) -> std::uint64_t& {
            return *reinterpret_cast<std::uint64_t*>(static_cast<char*>(karte) + stelle);
        };
        const station::Zeit stunde = 3600'000 * station::kMs;
        // A record entry as this test encodes it: the instant, an hour from now, shifted up one
        // bit, with the low bit set.
        const std::uint64_t voraus =
            (static_cast<std::uint64_t>(station::jetzt() + stunde) << 1) | 1u;
        const int slot = fremd->Slot();
        // Row 0 makes a one-entry record an hour ahead. Row 1 makes one entry of all ones. Row 2
        // fills the first 8192 entries ahead and sets a head of 100000, past that count.
        if (art == 0) {
            wort(station::busEintragStelle(slot, 0)) = voraus;
            wort(station::busKopfStelle(slot)) = 1;
        } else if (art == 1) {
            wort(station::busEintragStelle(slot, 0)) = UINT64_MAX;
            wort(station::busKopfStelle(slot)) = 1;
        } else {
            for (std::uint64_t j = 0; j < 8192; ++j)
                wort(station::busEintragStelle(slot, j)) = voraus;
            wort(station::busKopfStelle(slot)) = 100000;
        }

        std::atomic<bool> halt{false};
        std::atomic<station::Zeit> start{-2};
        const station::Zeit ab = leser.Jetzt();
        std::thread warter(
            [&] { start.store(leser.WarteAufStart(ab, 1, [&] { return halt.load(); })); });
        struct Ende
        {
            std::atomic<bool>& halt;
            TNetzHW& netz;
            std::thread& t;
            void* karte;
            ~Ende()
            {
                halt.store(true);
                netz.Wecke();
                t.join();
                // Unmapped only after the waiter has been joined.
                munmap(karte, station::busGroesse());
            }
        } ende{halt, leser, warter, karte};

        // CPU time of the whole process in nanoseconds, summed over all its threads, the waiter
        // included.
        auto cpu = [] {
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return static_cast<station::Zeit>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        const station::Zeit vorher = cpu();
        // The test thread sleeps, so nearly all CPU time used in this second is the waiter's.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const station::Zeit verbraucht = cpu() - vorher;
        qInfo("receiver's process used %lld ms of CPU in 1 s",
              static_cast<long long>(verbraucht / station::kMs));
        // Idle it wakes ten times a second; a spin takes what a core gives.
        QVERIFY2(verbraucht < 250 * station::kMs, "the receiver spins");
        // Still -2: the garbage produced no start.
        QCOMPARE(start.load(), station::Zeit(-2));

        // A start bit now is found once the readers' margin has passed.
        const station::Zeit flanke = sender.Jetzt();
        // A one-millisecond pulse from another station; the waiter must report exactly its rising
        // edge within 20 s.
        sender.SetzeLeitungUm(true, flanke);
        sender.SetzeLeitungUm(false, flanke + station::kMs);
        QTRY_COMPARE_WITH_TIMEOUT(start.load(), flanke, 20000);
    }
};

QTEST_GUILESS_MAIN(TestNetzHW)
#include "tst_netzhw.moc"
