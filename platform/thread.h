#pragma once
// Worker threads, the synchronous hand-over to the main thread, and the
// timing services the bus station relies on.
//
// A hand-over (Synchronize) queues a method for the main thread and blocks
// the worker until the main thread has run it. The main thread serves the
// queue from its event loop (nested loops of modal boxes included), from
// CheckSynchronize and from waitWhileServing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// An event: called only when assigned.
using TNotifyEvent = std::function<void()>;

class TThread
{
public:
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    // A thread that frees itself must not be deleted by anyone else. Others
    // must have ended (WaitFor) before their derived part is destroyed; the
    // destructor only joins what is left of the thread.
    virtual ~TThread();

    void Start(); // runs Execute() on a new thread; once
    // Waits until Execute has returned and OnTerminate has run, serving
    // hand-overs when called on the main thread. Not for self-freeing threads.
    void WaitFor();
    // Stop request: sets the stop flag and wakes waits that watch it.
    void Terminate();
    // Shutdown: a stop request that also cuts every wait short.
    void Abort();
    bool Terminated() const { return FTerminated.load(); }
    bool Aborted() const { return FAborted.load(); }
    void SetFreeOnTerminate(bool value) { FFreeOnTerminate.store(value); }
    bool FreeOnTerminate() const { return FFreeOnTerminate.load(); }
    bool Started() const { return FStarted.load(); }
    // True once Execute has returned and OnTerminate has run.
    bool Finished() const { return FFinished.load(); }

    // Runs on the main thread through the hand-over after Execute returns,
    // before the object frees itself.
    TNotifyEvent OnTerminate;

    // Threads started and not yet ended, process-wide.
    static int RunningCount();

protected:
    // createSuspended false starts the thread once control returns to the
    // main thread's event loop (the object must be complete before Execute);
    // the object must not be deleted before then.
    explicit TThread(bool createSuspended = true);
    virtual void Execute() = 0;

    // Runs method on the main thread and waits until it has run; called on
    // the main thread it runs directly. An exception the method raises is
    // raised again here.
    void Synchronize(const TNotifyEvent& method);

    // Waits until deadline against the monotonic clock. precise: with
    // sub-millisecond precision, sleeping to shortly before it and then
    // spinning; otherwise it only sleeps and may wake a little late. Returns
    // false when cut short: by Abort always, by Terminate too when
    // stopOnTerminate.
    bool SleepUntil(std::chrono::steady_clock::time_point deadline, bool stopOnTerminate,
                    bool precise = true);

    // Runs on the stopping thread right after a stop request has set the
    // flags, while the object is certain to exist: a worker that blocks in
    // waits of its own (not SleepUntil) wakes them here. Must not block.
    virtual void StopRequested() {}

private:
    void Run();
    void Stoppe(bool abort);
    bool StopSeen(bool stopOnTerminate) const
    {
        return stopOnTerminate ? FTerminated.load() : FAborted.load();
    }

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FAborted{false};
    std::atomic<bool> FFreeOnTerminate{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
    std::mutex FWaitMutex;
    std::condition_variable FWaitCv;
#ifdef _WIN32
    // Applied by the thread itself as it starts: before Start there is no
    // system thread to apply it to.
    std::atomic<bool> FPriorityBoostOff{false};
    friend bool SetThreadPriorityBoost(TThread& thread, bool disable);
#endif
};

// Main thread: runs every pending hand-over now. Elsewhere it does nothing.
void CheckSynchronize();

// Any thread: runs job on the main thread without waiting for it, as a
// hand-over is served.
void Queue(std::function<void()> job);

// True on the thread that runs main().
bool isMainThread();

// Main thread: serves hand-overs and processes events until done() is true
// or timeoutMs passes (negative: no limit); returns done().
bool waitWhileServing(const std::function<bool()>& done, int timeoutMs);

// Main thread: serves hand-overs, and nothing else, until done() is true; no
// time limit. Input, timers and posted events wait, so no event handler runs
// meanwhile: for a window that waits for its workers while it is destroyed.
// The caller must have stopped them first: every wait a worker makes is cut
// short by Abort, or is a hand-over, which this serves.
void serveHandOversUntil(const std::function<bool()>& done);

// Whole milliseconds; 0 gives up the rest of the time slice.
void Sleep(int ms);

// Turns the dynamic priority boost off (disable true) or on. Linux has no
// such boost: a successful no-op. On Windows the system's switch, for a
// thread not yet started as it starts.
bool SetThreadPriorityBoost(TThread& thread, bool disable);

// Timer resolution for sleeps. On Linux: ms == 1 sets the calling thread's
// timer slack to its minimum, and every TThread started afterwards applies
// it too; timeEndPeriod restores the default slack. On Windows: the system
// timer's 1 ms resolution, requested once and given back by timeEndPeriod.
void timeBeginPeriod(unsigned ms);
void timeEndPeriod(unsigned ms);
bool timerPeriodActive();

// How long before a SleepUntil deadline the sleep ends and the spin begins.
// Trades CPU for precision; the default suits a 1 ms bit time.
void setSpinMargin(std::chrono::microseconds margin);
std::chrono::microseconds spinMargin();

} // namespace platform
