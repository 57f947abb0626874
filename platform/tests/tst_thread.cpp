// Worker threads and the hand-over to the main thread.
#include "platform/dialogs.h"
#include "platform/thread.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

// Runs a function as the thread body.
class Arbeiter : public TThread
{
public:
    explicit Arbeiter(std::function<void(Arbeiter&)> body, std::atomic<bool>* freed = nullptr)
        : FBody(std::move(body)), FFreed(freed)
    {}
    ~Arbeiter() override
    {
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

} // namespace

class TestThread : public QObject
{
    Q_OBJECT
private slots:
    void handOverRunsOnTheMainThreadAndWaits()
    {
        const auto main = std::this_thread::get_id();
        std::vector<int> ablauf; // touched on the main thread only
        std::atomic<bool> nachher{false};
        std::atomic<bool> freed{false};
        auto* t = new Arbeiter(
            [&](Arbeiter& self) {
                for (int i = 1; i <= 3; ++i) {
                    self.Synchronize([&, i] {
                        QCOMPARE(std::this_thread::get_id(), main);
                        ablauf.push_back(i);
                    });
                }
                nachher.store(ablauf.size() == 3); // the hand-over ordered this read
            },
            &freed);
        t->SetFreeOnTerminate(true);
        bool terminateRan = false;
        t->OnTerminate = [&] {
            QVERIFY(!freed.load());
            terminateRan = true;
        };
        t->Start();
        QVERIFY(waitWhileServing([&] { return freed.load(); }, 20000));
        QVERIFY(terminateRan);
        QVERIFY(nachher.load());
        QCOMPARE(ablauf, (std::vector<int>{1, 2, 3}));
    }

    void runningCountCoversTheWholeLife()
    {
        const int vorher = TThread::RunningCount();
        std::atomic<bool> los{false};
        std::atomic<bool> freed{false};
        auto* t = new Arbeiter(
            [&](Arbeiter&) {
                while (!los.load())
                    Sleep(1);
            },
            &freed);
        t->SetFreeOnTerminate(true);
        QCOMPARE(TThread::RunningCount(), vorher);
        t->Start();
        QCOMPARE(TThread::RunningCount(), vorher + 1);
        los.store(true);
        QVERIFY(waitWhileServing([&] { return TThread::RunningCount() == vorher; }, 20000));
        QVERIFY(freed.load());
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
        std::atomic<bool> freed{false};
        auto* t = new Arbeiter([](Arbeiter&) { throw std::runtime_error("x"); }, &freed);
        t->SetFreeOnTerminate(true);
        t->Start();
        QVERIFY(waitWhileServing([&] { return freed.load(); }, 20000));
    }

    void waitWhileServingGivesUpAtItsTimeout()
    {
        QVERIFY(!waitWhileServing([] { return false; }, 10));
    }
};

QTEST_MAIN(TestThread)
#include "tst_thread.moc"
