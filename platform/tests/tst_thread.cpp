// Worker threads and the hand-over to the main thread.
#include "platform/dialogs.h"
#include "platform/thread.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

// Runs a function as the thread body. Destroyed while it runs (a failed
// check leaves the test early), it stops itself and waits for its end,
// serving hand-overs, before its body goes: no worker runs on past the test's
// variables. A body that loops must watch Aborted().
class Arbeiter : public TThread
{
public:
    explicit Arbeiter(std::function<void(Arbeiter&)> body, std::atomic<bool>* freed = nullptr)
        : FBody(std::move(body)), FFreed(freed)
    {}
    ~Arbeiter() override
    {
        if (!FreeOnTerminate()) {
            Abort();
            WaitFor();
        }
        if (FFreed != nullptr)
            FFreed->store(true);
    }
    using TThread::SleepUntil;
    using TThread::Synchronize;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(Arbeiter&)> FBody;
    std::atomic<bool>* FFreed;
};

// A worker that frees itself, ended in the same way when the test leaves:
// stopped unless its end has been handed over already (until then it is
// alive), then its hand-overs are served until it has freed itself.
class FreierArbeiter
{
public:
    explicit FreierArbeiter(std::function<void(Arbeiter&)> body)
        : FArbeiter(new Arbeiter(std::move(body), &FFreed))
    {
        FArbeiter->SetFreeOnTerminate(true);
        FArbeiter->OnTerminate = [this] {
            if (nachEnde)
                nachEnde();
            FEnde = true;
        };
    }
    ~FreierArbeiter()
    {
        if (!FGestartet) {
            delete FArbeiter;
            return;
        }
        if (!FEnde)
            FArbeiter->Abort();
        serveHandOversUntil([this] { return FFreed.load(); });
    }
    FreierArbeiter(const FreierArbeiter&) = delete;
    FreierArbeiter& operator=(const FreierArbeiter&) = delete;

    void Start()
    {
        FGestartet = true;
        FArbeiter->Start();
    }
    bool Freed() const { return FFreed.load(); }

    // Runs as the worker's OnTerminate, on the main thread.
    std::function<void()> nachEnde;

private:
    std::atomic<bool> FFreed{false};
    bool FGestartet = false;
    bool FEnde = false; // main thread only
    Arbeiter* FArbeiter;
};

} // namespace

class TestThread : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // A worker's count ends just after it does.
        QVERIFY(waitWhileServing([] { return TThread::RunningCount() == 0; }, 20000));
    }

    void handOverRunsOnTheMainThreadAndWaits()
    {
        const auto main = std::this_thread::get_id();
        std::vector<int> ablauf; // touched on the main thread only
        std::atomic<bool> nachher{false};
        FreierArbeiter t([&](Arbeiter& self) {
            for (int i = 1; i <= 3; ++i) {
                self.Synchronize([&, i] {
                    QCOMPARE(std::this_thread::get_id(), main);
                    ablauf.push_back(i);
                });
            }
            nachher.store(ablauf.size() == 3); // the hand-over ordered this read
        });
        bool terminateRan = false;
        t.nachEnde = [&] {
            QVERIFY(!t.Freed());
            terminateRan = true;
        };
        t.Start();
        QVERIFY(waitWhileServing([&] { return t.Freed(); }, 20000));
        QVERIFY(terminateRan);
        QVERIFY(nachher.load());
        QCOMPARE(ablauf, (std::vector<int>{1, 2, 3}));
    }

    void runningCountCoversTheWholeLife()
    {
        const int vorher = TThread::RunningCount();
        std::atomic<bool> los{false};
        FreierArbeiter t([&](Arbeiter& self) {
            while (!los.load() && !self.Aborted())
                Sleep(1);
        });
        QCOMPARE(TThread::RunningCount(), vorher);
        t.Start();
        QCOMPARE(TThread::RunningCount(), vorher + 1);
        los.store(true);
        QVERIFY(waitWhileServing([&] { return TThread::RunningCount() == vorher; }, 20000));
        QVERIFY(t.Freed());
    }

    void stopRequestsCutWaitsShort_data()
    {
        QTest::addColumn<bool>("stopOnTerminate");
        QTest::addColumn<bool>("abort");
        QTest::newRow("terminate, watched") << true << false;
        QTest::newRow("abort, terminate watched") << true << true;
        QTest::newRow("abort, terminate not watched") << false << true;
    }
    void stopRequestsCutWaitsShort()
    {
        QFETCH(bool, stopOnTerminate);
        QFETCH(bool, abort);
        std::atomic<int> ergebnis{-1};
        std::atomic<bool> wartet{false};
        Arbeiter t([&](Arbeiter& self) {
            wartet.store(true);
            const auto weit = std::chrono::steady_clock::now() + std::chrono::hours(1);
            ergebnis.store(self.SleepUntil(weit, stopOnTerminate) ? 1 : 0);
        });
        t.Start();
        QVERIFY(waitWhileServing([&] { return wartet.load(); }, 20000));
        if (abort)
            t.Abort();
        else
            t.Terminate();
        QVERIFY(waitWhileServing([&] { return t.Finished(); }, 20000));
        QCOMPARE(ergebnis.load(), 0);
        QVERIFY(t.Terminated());
        QCOMPARE(t.Aborted(), abort);
    }

    void sleepUntilReturnsTrueAtItsDeadline()
    {
        std::atomic<int> ergebnis{-1};
        Arbeiter t([&](Arbeiter& self) {
            const auto frist = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
            const bool ok = self.SleepUntil(frist, true);
            ergebnis.store(ok && std::chrono::steady_clock::now() >= frist ? 1 : 0);
        });
        t.Start();
        QVERIFY(waitWhileServing([&] { return t.Finished(); }, 20000));
        QCOMPARE(ergebnis.load(), 1);
    }

    // The window's message boxes must not hold the workers up.
    void handOverIsServedWhileAModalBoxIsOpen()
    {
        std::atomic<bool> gelaufen{false};
        Arbeiter t([&](Arbeiter& self) { self.Synchronize([&] { gelaufen.store(true); }); });
        QTimer schliesser;
        int runden = 0;
        connect(&schliesser, &QTimer::timeout, this, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                if (runden == 0)
                    t.Start(); // the worker's hand-over arrives while the box is open
                ++runden;
                if (gelaufen.load() || runden > 2000)
                    box->close();
            }
        });
        schliesser.start(5);
        ShowMessage(QStringLiteral("warte"));
        schliesser.stop();
        QVERIFY(gelaufen.load());
        QVERIFY(waitWhileServing([&] { return t.Finished(); }, 20000));
    }

    void errorInAHandOverIsRaisedInTheWorker()
    {
        std::atomic<bool> gefangen{false};
        Arbeiter t([&](Arbeiter& self) {
            try {
                self.Synchronize([] { throw std::runtime_error("x"); });
            } catch (const std::runtime_error&) {
                gefangen.store(true);
            }
        });
        t.Start();
        QVERIFY(waitWhileServing([&] { return t.Finished(); }, 20000));
        QVERIFY(gefangen.load());
    }

    // Waiting on the main thread for a worker that waits for a hand-over
    // serves it instead of deadlocking.
    void waitForServesTheHandOversItWaitsFor()
    {
        std::atomic<int> runden{0};
        auto t = std::make_unique<Arbeiter>([&](Arbeiter& self) {
            for (int i = 0; i < 5; ++i)
                self.Synchronize([&] { runden.fetch_add(1); });
        });
        t->Start();
        t->WaitFor();
        QCOMPARE(runden.load(), 5);
    }

    void errorInTheBodyEndsTheThreadQuietly()
    {
        FreierArbeiter t([](Arbeiter&) { throw std::runtime_error("x"); });
        t.Start();
        QVERIFY(waitWhileServing([&] { return t.Freed(); }, 20000));
    }

    // A window that waits for its workers while it is destroyed serves their
    // hand-overs but no input, timer or posted event.
    void servingHandOversOnlyLeavesOtherEventsWaiting()
    {
        int zeitgeber = 0;
        QTimer::singleShot(0, this, [&] { ++zeitgeber; });
        int gepostet = 0;
        QMetaObject::invokeMethod(
            this, [&] { ++gepostet; }, Qt::QueuedConnection);
        struct Tastenzaehler : QWidget
        {
            int tasten = 0;
            void keyPressEvent(QKeyEvent*) override { ++tasten; }
        } fenster;
        QCoreApplication::postEvent(&fenster,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));

        std::atomic<int> runden{0};
        FreierArbeiter t([&](Arbeiter& self) {
            for (int i = 0; i < 3; ++i)
                self.Synchronize([&] { runden.fetch_add(1); });
        });
        t.Start();
        serveHandOversUntil([&] { return t.Freed(); });
        QCOMPARE(runden.load(), 3);
        QCOMPARE(zeitgeber, 0);
        QCOMPARE(gepostet, 0);
        QCOMPARE(fenster.tasten, 0);
        QCoreApplication::processEvents();
        QCOMPARE(zeitgeber, 1);
        QCOMPARE(gepostet, 1);
        QCOMPARE(fenster.tasten, 1);
    }

    // Leaving a test through a failed check, with one worker on the stack and
    // one freeing itself, both deep in a long wait: both are ended, and the
    // test goes on (cleanup() finds no worker running).
    void failedCheckLeavesNoWorkerRunning()
    {
        const auto weit = std::chrono::steady_clock::now() + std::chrono::hours(1);
        std::atomic<int> warten{0};
        auto body = [&](Arbeiter& self) {
            warten.fetch_add(1);
            self.SleepUntil(weit, false);
        };
        Arbeiter aufDemStapel(body);
        FreierArbeiter frei(body);
        aufDemStapel.Start();
        frei.Start();
        QVERIFY(waitWhileServing([&] { return warten.load() == 2; }, 20000));
        QEXPECT_FAIL("", "leaves the test here, with both workers waiting", Abort);
        QVERIFY(false);
    }

    void waitWhileServingGivesUpAtItsTimeout()
    {
        QVERIFY(!waitWhileServing([] { return false; }, 10));
    }
};

QTEST_MAIN(TestThread)
#include "tst_thread.moc"
