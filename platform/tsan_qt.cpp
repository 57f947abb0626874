// ThreadSanitizer sees no happens-before inside Qt, which is not built with
// it: QThread::wait() and QMutex sleep on futexes it does not intercept. The
// reports this causes lie wholly inside Qt (the test library's watchdog
// thread, torn down after it has been joined), so they are suppressed here,
// built into every program that links the platform layer. Our own
// synchronisation uses std::mutex and is checked in full. The sound
// server's client library, reached through Qt Multimedia when a tone plays,
// is not built with it either and locks in the same unseen way.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:QTest::qRun\n"
           "race:pa_mutex_lock\n"
           "called_from_lib:libpulse.so\n"
           "called_from_lib:libpulsecommon\n";
}
#endif
