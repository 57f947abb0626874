#include "thread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <exception>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace platform {
namespace {

// Static initialisation runs on the thread that runs main().
const std::thread::id gMainThread = std::this_thread::get_id();

std::atomic<int> gRunning{0};
std::atomic<bool> gPeriod{false};
std::atomic<long long> gSpinMarginUs{300};

struct Pending
{
    const TNotifyEvent* method;
    bool done = false; // guarded by SyncQueue::mutex
    std::exception_ptr error;
};

// Deliberately never destroyed: detached workers may still wait on it while
// the process exits.
struct SyncQueue
{
    std::mutex mutex;
    std::condition_variable doneCv;
    std::condition_variable pendingCv;
    std::deque<Pending*> queue;
};

SyncQueue& syncQueue()
{
    static auto* queue = new SyncQueue;
    return *queue;
}

bool onMainThread()
{
    return std::this_thread::get_id() == gMainThread;
}

void applyTimerSlack(bool fine)
{
#ifdef __linux__
    // 1 ns is the smallest slack; 0 restores the thread's default.
    prctl(PR_SET_TIMERSLACK, fine ? 1UL : 0UL, 0UL, 0UL, 0UL);
#else
    (void)fine;
#endif
}

inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

TThread::TThread(bool createSuspended)
{
    if (!createSuspended) {
        // Execute is not callable before the derived object is complete.
        if (auto* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [this] {
                    if (!Started())
                        Start();
                },
                Qt::QueuedConnection);
        }
    }
}

TThread::~TThread()
{
    if (!FThread.joinable())
        return;
    if (FThread.get_id() == std::this_thread::get_id()) {
        FThread.detach();
        return;
    }
    WaitFor();
    FThread.join();
}

void TThread::WaitFor()
{
    if (!Started() || FThread.get_id() == std::this_thread::get_id())
        return;
    if (onMainThread()) {
        waitWhileServing([this] { return Finished(); }, -1);
    } else {
        while (!Finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TThread::Start()
{
    if (FStarted.exchange(true))
        return;
    gRunning.fetch_add(1);
    // The worker waits for this lock, so FThread is assigned before Run can
    // touch it.
    std::lock_guard<std::mutex> lock(FWaitMutex);
    FThread = std::thread([this] { Run(); });
}

void TThread::Run()
{
    {
        std::lock_guard<std::mutex> lock(FWaitMutex);
    }
    applyTimerSlack(gPeriod.load());
    try {
        Execute();
    } catch (...) {
        // An error escaping the thread body ends the thread without a message.
    }
    if (OnTerminate) {
        try {
            Synchronize(OnTerminate);
        } catch (...) {
        }
    }
    if (FreeOnTerminate()) {
        FThread.detach();
        FFinished.store(true);
        delete this;
    } else {
        FFinished.store(true);
    }
    gRunning.fetch_sub(1);
}

void TThread::Terminate()
{
    FTerminated.store(true);
    {
        std::lock_guard<std::mutex> lock(FWaitMutex);
    }
    FWaitCv.notify_all();
}

void TThread::Abort()
{
    FAborted.store(true);
    Terminate();
}

int TThread::RunningCount()
{
    return gRunning.load();
}

void TThread::Synchronize(const TNotifyEvent& method)
{
    if (!method)
        return;
    if (onMainThread()) {
        method();
        return;
    }
    SyncQueue& q = syncQueue();
    Pending pending{&method, false, {}};
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.queue.push_back(&pending);
    }
    q.pendingCv.notify_all();
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    {
        std::unique_lock<std::mutex> lock(q.mutex);
        q.doneCv.wait(lock, [&] { return pending.done; });
    }
    if (pending.error)
        std::rethrow_exception(pending.error);
}

bool TThread::SleepUntil(std::chrono::steady_clock::time_point deadline, bool stopOnTerminate)
{
    const auto margin = spinMargin();
    for (;;) {
        if (StopSeen(stopOnTerminate))
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        if (deadline - now > margin) {
            std::unique_lock<std::mutex> lock(FWaitMutex);
            FWaitCv.wait_until(lock, deadline - margin, [&] { return StopSeen(stopOnTerminate); });
        } else {
            spinPause();
        }
    }
}

void CheckSynchronize()
{
    if (!onMainThread())
        return;
    SyncQueue& q = syncQueue();
    for (;;) {
        Pending* pending = nullptr;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.queue.empty())
                return;
            pending = q.queue.front();
            q.queue.pop_front();
        }
        // One at a time: a modal box opened by the method serves the rest.
        try {
            (*pending->method)();
        } catch (...) {
            pending->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            pending->done = true;
        }
        q.doneCv.notify_all();
    }
}

bool waitWhileServing(const std::function<bool()>& done, int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    SyncQueue& q = syncQueue();
    for (;;) {
        CheckSynchronize();
        if (done())
            return true;
        if (timeoutMs >= 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return done();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::unique_lock<std::mutex> lock(q.mutex);
        q.pendingCv.wait_for(lock, std::chrono::milliseconds(2), [&] { return !q.queue.empty(); });
    }
}

void Sleep(int ms)
{
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SetThreadPriorityBoost(TThread& /*thread*/, bool /*disable*/)
{
    return true;
}

void timeBeginPeriod(unsigned ms)
{
    if (ms > 1)
        return;
    gPeriod.store(true);
    applyTimerSlack(true);
}

void timeEndPeriod(unsigned ms)
{
    if (ms > 1)
        return;
    gPeriod.store(false);
    applyTimerSlack(false);
}

bool timerPeriodActive()
{
    return gPeriod.load();
}

void Beep(unsigned /*frequency*/, unsigned ms)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app != nullptr) {
        if (onMainThread())
            QApplication::beep();
        else
            QMetaObject::invokeMethod(
                app, [] { QApplication::beep(); }, Qt::QueuedConnection);
    }
    if (!onMainThread())
        Sleep(static_cast<int>(ms));
}

void setSpinMargin(std::chrono::microseconds margin)
{
    gSpinMarginUs.store(margin.count());
}

std::chrono::microseconds spinMargin()
{
    return std::chrono::microseconds(gSpinMarginUs.load());
}

} // namespace platform
