#pragma once
// A named pipe for tests that must not wait on it. Whatever the code under
// test does with it, the test ends: should that code still hold the pipe
// open for reading after a while, the guard opens it for writing and closes
// it again, so the reader sees its end, and Blockiert() reports it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TRohrWaechter
{
public:
    explicit TRohrWaechter(const QString& pfad) : FPfad(QFile::encodeName(pfad))
    {
        FAngelegt = ::mkfifo(FPfad.constData(), 0600) == 0;
        FWaechter = std::thread([this] {
            std::unique_lock sperre(FSperre);
            if (FSignal.wait_for(sperre, std::chrono::seconds(10), [this] { return FFertig; }))
                return;
            // Succeeds only while somebody has the pipe open for reading,
            // and wakes a reader that waits in its opening.
            const int fd = ::open(FPfad.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                FBlockiert = true;
                ::close(fd);
            }
        });
    }

    ~TRohrWaechter()
    {
        Blockiert();
        ::unlink(FPfad.constData());
    }

    TRohrWaechter(const TRohrWaechter&) = delete;
    TRohrWaechter& operator=(const TRohrWaechter&) = delete;

    bool Angelegt() const { return FAngelegt; }

    // Ends the watch; true when the reader had to be woken.
    bool Blockiert()
    {
        {
            const std::lock_guard sperre(FSperre);
            FFertig = true;
        }
        FSignal.notify_all();
        if (FWaechter.joinable())
            FWaechter.join();
        return FBlockiert;
    }

private:
    QByteArray FPfad;
    bool FAngelegt = false;
    std::mutex FSperre;
    std::condition_variable FSignal;
    bool FFertig = false;
    bool FBlockiert = false;
    std::thread FWaechter;
};
