#pragma once
// A serial system that records what the line object asks of it.

#include "mTNetzHW.h"

#include <QStringList>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <set>
#include <sys/ioctl.h>

class FakeSerial : public station::SerialSystem
{
public:
    int openFehler = 0;  // errno for the next opens, 0 = success
    int ioctlFehler = 0; // errno for TIOCEXCL
    bool tty = true;
    bool protokolliere = true;
    // Whether the driver can wait for a modem line change (TIOCMIWAIT).
    bool kannWarten = false;

    // The CTS input; a change ends a wait for one.
    void setzeCts(bool an)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            cts = an;
            ++FAenderungen;
        }
        FCv.notify_all();
    }
    bool ctsAn() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return cts;
    }
    // Threads inside WaitModem now, and waits so far.
    int wartende() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FWartende;
    }
    int wartezahl() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FWartezahl;
    }

    QStringList calls() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FCalls;
    }
    void vergiss()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FCalls.clear();
    }
    // Calls on a descriptor that was not open at the time.
    int verstoesse() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FVerstoesse;
    }
    int offen() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return static_cast<int>(FOffen.size());
    }

    int Open(const char* path, int flags) override
    {
        std::lock_guard<std::mutex> lock(FMutex);
        merke(QStringLiteral("open %1 %2").arg(QString::fromLocal8Bit(path)).arg(flags));
        if (openFehler != 0)
            return -openFehler;
        // Never reused, so a call on a closed descriptor shows.
        const int fd = FNaechstes++;
        FOffen.insert(fd);
        return fd;
    }
    int Ioctl(int fd, unsigned long request, int* arg) override
    {
        std::lock_guard<std::mutex> lock(FMutex);
        pruefe(fd);
        QString text = QStringLiteral("ioctl %1 ").arg(fd);
        switch (request) {
        case TIOCEXCL:
            merke(text + QStringLiteral("TIOCEXCL"));
            return ioctlFehler != 0 ? -ioctlFehler : 0;
        case TIOCNXCL:
            merke(text + QStringLiteral("TIOCNXCL"));
            return 0;
        case TIOCMBIS:
            merke(text + QStringLiteral("TIOCMBIS ") + bits(*arg));
            return 0;
        case TIOCMBIC:
            merke(text + QStringLiteral("TIOCMBIC ") + bits(*arg));
            return 0;
        case TIOCMGET:
            merke(text + QStringLiteral("TIOCMGET"));
            *arg = TIOCM_DSR | (cts ? TIOCM_CTS : 0);
            return 0;
        default:
            merke(text + QString::number(request));
            return -EINVAL;
        }
    }
    // Runs on the waiting thread as a WaitModem begins, before it looks at
    // anything: where a stop can come between the caller's last look at its
    // flag and the wait.
    std::function<void()> vorDemWarten;

    // As the system does: an interruption that comes before the wait has
    // begun is kept for it, one during the wait ends it.
    int WaitModem(int fd, int mask) override
    {
        if (vorDemWarten)
            vorDemWarten();
        std::unique_lock<std::mutex> lock(FMutex);
        pruefe(fd);
        if (!kannWarten || mask != TIOCM_CTS)
            return -EINVAL;
        ++FWartende;
        ++FWartezahl;
        const int vorher = FAenderungen;
        FCv.wait(lock, [&] { return FAenderungen != vorher || FAnstehend; });
        --FWartende;
        if (FAenderungen != vorher)
            return 0;
        FAnstehend = false;
        return -EINTR;
    }
    void Interrupt(std::uintptr_t /*thread*/) override
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FAnstehend = true;
            ++FUnterbrechungen;
        }
        FCv.notify_all();
    }
    int unterbrechungen() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FUnterbrechungen;
    }
    int IsTty(int fd) override
    {
        std::lock_guard<std::mutex> lock(FMutex);
        pruefe(fd);
        merke(QStringLiteral("isatty %1").arg(fd));
        return tty ? 1 : 0;
    }
    int Close(int fd) override
    {
        std::lock_guard<std::mutex> lock(FMutex);
        pruefe(fd);
        merke(QStringLiteral("close %1").arg(fd));
        FOffen.erase(fd);
        return 0;
    }

private:
    static QString bits(int b)
    {
        QStringList namen;
        if (b & TIOCM_RTS)
            namen << QStringLiteral("RTS");
        if (b & TIOCM_DTR)
            namen << QStringLiteral("DTR");
        if (b & ~(TIOCM_RTS | TIOCM_DTR))
            namen << QString::number(b & ~(TIOCM_RTS | TIOCM_DTR));
        return namen.join(QLatin1Char('|'));
    }
    void merke(const QString& call)
    {
        if (protokolliere)
            FCalls << call;
    }
    void pruefe(int fd)
    {
        if (FOffen.count(fd) == 0)
            ++FVerstoesse;
    }

    bool cts = false;
    mutable std::mutex FMutex;
    std::condition_variable FCv;
    int FAenderungen = 0;
    int FUnterbrechungen = 0;
    bool FAnstehend = false;
    int FWartende = 0;
    int FWartezahl = 0;
    QStringList FCalls;
    std::set<int> FOffen;
    int FNaechstes = 100;
    int FVerstoesse = 0;
};
