#include "thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <deque>
#include <exception>

#ifdef _WIN32
#include <windows.h>

#include <pthread.h>
#include <timeapi.h>
#else
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace platform {
namespace {

// Static initialisation runs on the thread that runs main().
const std::thread::id gMainThread = std::this_thread::get_id();

std::atomic<int> gRunning{0};
std::atomic<bool> gPeriod{false};
// Chosen by measurement: with the fine timer slack a wait wakes late by
// some 30 us (median) to 60 us (99th percentile) here; 150 us covers that
// and spins for 15 % of a 1 ms bit.
std::atomic<long long> gSpinMarginUs{150};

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
    std::deque<std::function<void()>> async; // run on the main thread, nobody waits
#ifndef _WIN32
    // Wakes the main thread's event loop. A worker only writes to it and
    // never touches a Qt object: Qt's own locking is invisible to the race
    // checker, so a posted event would hand memory across threads unseen.
    int weckFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
#endif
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

// Main thread: makes the event loop serve hand-overs when woken.
void richteWeckerEin()
{
#ifndef _WIN32
    static QPointer<QSocketNotifier> wecker;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !wecker.isNull() || syncQueue().weckFd < 0)
        return;
    wecker = new QSocketNotifier(syncQueue().weckFd, QSocketNotifier::Read, app);
    QObject::connect(wecker.data(), &QSocketNotifier::activated, app, [] {
        eventfd_t wert = 0;
        eventfd_read(syncQueue().weckFd, &wert);
        CheckSynchronize();
    });
#endif
}

// Any thread: wakes the main thread to serve the queue.
void wecke()
{
#ifndef _WIN32
    if (syncQueue().weckFd >= 0)
        eventfd_write(syncQueue().weckFd, 1);
#else
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
#endif
}

// Runs job on the main thread without waiting for it.
void spaeter(std::function<void()> job)
{
    SyncQueue& q = syncQueue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.async.push_back(std::move(job));
    }
    q.pendingCv.notify_all();
    wecke();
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
    if (onMainThread())
        richteWeckerEin();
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
#ifdef _WIN32
    if (FPriorityBoostOff.load())
        ::SetThreadPriorityBoost(::GetCurrentThread(), TRUE);
#endif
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
        {
            std::lock_guard<std::mutex> lock(FWaitMutex);
        }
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
    Stoppe(false);
}

void TThread::Abort()
{
    Stoppe(true);
}

void TThread::Stoppe(bool abort)
{
    // Flags set and waiters woken under the lock that Run takes before a
    // self-freeing thread deletes itself: a worker that saw the request
    // cannot free the object while this call is still inside it.
    std::lock_guard<std::mutex> lock(FWaitMutex);
    if (abort)
        FAborted.store(true);
    FTerminated.store(true);
    FWaitCv.notify_all();
    StopRequested();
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
    wecke();
    {
        std::unique_lock<std::mutex> lock(q.mutex);
        q.doneCv.wait(lock, [&] { return pending.done; });
    }
    if (pending.error)
        std::rethrow_exception(pending.error);
}

bool TThread::SleepUntil(std::chrono::steady_clock::time_point deadline, bool stopOnTerminate,
                         bool precise)
{
    const auto margin = precise ? std::chrono::steady_clock::duration(spinMargin())
                                : std::chrono::steady_clock::duration::zero();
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
    richteWeckerEin();
    SyncQueue& q = syncQueue();
    for (;;) {
        Pending* pending = nullptr;
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (!q.async.empty()) {
                job = std::move(q.async.front());
                q.async.pop_front();
            } else if (!q.queue.empty()) {
                pending = q.queue.front();
                q.queue.pop_front();
            } else {
                return;
            }
        }
        if (job) {
            try {
                job();
            } catch (...) {
            }
            continue;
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
        q.pendingCv.wait_for(lock, std::chrono::milliseconds(2),
                             [&] { return !q.queue.empty() || !q.async.empty(); });
    }
}

void serveHandOversUntil(const std::function<bool()>& done)
{
    SyncQueue& q = syncQueue();
    for (;;) {
        CheckSynchronize();
        if (done())
            return;
        std::unique_lock<std::mutex> lock(q.mutex);
        q.pendingCv.wait_for(lock, std::chrono::milliseconds(2),
                             [&] { return !q.queue.empty() || !q.async.empty(); });
    }
}

void Sleep(int ms)
{
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

#ifdef _WIN32

bool SetThreadPriorityBoost(TThread& thread, bool disable)
{
    thread.FPriorityBoostOff.store(disable);
    // Start assigns the thread under this lock.
    std::lock_guard<std::mutex> lock(thread.FWaitMutex);
    if (!thread.FThread.joinable())
        return true;
    HANDLE handle = pthread_gethandle(thread.FThread.native_handle());
    return handle != nullptr && ::SetThreadPriorityBoost(handle, disable ? TRUE : FALSE) != 0;
}

// The system counts requests: one for the program, however often asked.
void timeBeginPeriod(unsigned ms)
{
    if (ms > 1)
        return;
    if (!gPeriod.exchange(true))
        ::timeBeginPeriod(1);
}

void timeEndPeriod(unsigned ms)
{
    if (ms > 1)
        return;
    if (gPeriod.exchange(false))
        ::timeEndPeriod(1);
}

#else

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

#endif

bool timerPeriodActive()
{
    return gPeriod.load();
}

void Queue(std::function<void()> job)
{
    spaeter(std::move(job));
}

bool isMainThread()
{
    return onMainThread();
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
