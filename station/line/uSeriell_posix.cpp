#include "uSeriell.h"

#include "uAnschluss.h"
#include "uVerbindung.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace station {
namespace {

// The modem wait and its interruption. A stop's signal may come at any
// moment: while the thread waits in the driver (the call ends with EINTR),
// between its last look at the stop flag and the call (the handler jumps
// past the call), or outside any wait (it is kept for the next wait, which
// then returns at once). So one signal always ends the wait; the one who
// stops never has to send it again.
thread_local sigjmp_buf tSprung;
thread_local volatile sig_atomic_t tSprungBereit = 0;
thread_local volatile sig_atomic_t tWeckAnstehend = 0;

void weckSignal(int)
{
    if (tSprungBereit != 0) {
        tSprungBereit = 0;
        siglongjmp(tSprung, 1);
    }
    tWeckAnstehend = 1;
}

// Kept apart, with nothing to clean up, as the handler may jump out of it.
int warteAufModem(int fd, unsigned long maske)
{
    if (sigsetjmp(tSprung, 1) != 0)
        return -EINTR;
    tSprungBereit = 1;
    if (tWeckAnstehend != 0) {
        tSprungBereit = 0;
        tWeckAnstehend = 0;
        return -EINTR;
    }
    const int r = ::ioctl(fd, TIOCMIWAIT, maske);
    const int fehler = errno;
    tSprungBereit = 0;
    return r >= 0 ? 0 : -fehler;
}

class SystemSerial : public SerialSystem
{
public:
    int Open(const char* path, int flags) override
    {
        // Only a character device is opened at all: opening is all it takes
        // for some files to act (a FIFO's writer, a device of another kind).
        struct stat info
        {
        };
        if (::stat(path, &info) != 0)
            return -errno;
        if (!S_ISCHR(info.st_mode))
            return -ENOTTY;
        // Before any wait on the port can begin: a signal that came while
        // the default disposition (ignore) held would be lost.
        static const bool eingerichtet = [] {
            // A handler without SA_RESTART, so that the signal ends the
            // wait with EINTR instead of resuming it.
            struct sigaction aktion
            {
            };
            aktion.sa_handler = weckSignal;
            sigemptyset(&aktion.sa_mask);
            sigaction(kWeckSignal, &aktion, nullptr);
            return true;
        }();
        (void)eingerichtet;
        const int fd = ::open(path, flags);
        return fd >= 0 ? fd : -errno;
    }
    int Ioctl(int fd, unsigned long request, int* arg) override
    {
        const int r = arg != nullptr ? ::ioctl(fd, request, arg) : ::ioctl(fd, request);
        return r >= 0 ? r : -errno;
    }
    int IsTty(int fd) override
    {
        struct stat info
        {
        };
        return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && ::isatty(fd) != 0 ? 1 : 0;
    }
    int Close(int fd) override { return ::close(fd) == 0 ? 0 : -errno; }
    int WaitModem(int fd, int mask) override
    {
        return warteAufModem(fd, static_cast<unsigned long>(mask));
    }
    void Interrupt(std::uintptr_t thread) override
    {
        pthread_kill(static_cast<pthread_t>(thread), kWeckSignal);
    }

private:
    // Otherwise unused by the program; ignored by default.
    static constexpr int kWeckSignal = SIGURG;
};

SystemSerial gSystemSerial;
std::atomic<SerialSystem*> gSerial{&gSystemSerial};

// A serial port: each operation is one modem-control call.
class SerielleLeitung : public Leitung
{
public:
    SerielleLeitung(SerialSystem& system, int fd) : FSystem(system), FFd(fd) {}
    void Setze(bool level) override
    {
        int bits = TIOCM_RTS;
        FSystem.Ioctl(FFd, level ? TIOCMBIS : TIOCMBIC, &bits);
    }
    bool Lies() override
    {
        int status = 0;
        if (FSystem.Ioctl(FFd, TIOCMGET, &status) < 0)
            return false;
        return (status & TIOCM_CTS) != 0;
    }
    void DtrAus() override
    {
        int bits = TIOCM_DTR;
        FSystem.Ioctl(FFd, TIOCMBIC, &bits);
    }
    // The port is left as it was found: open to others again.
    void Freigeben() override
    {
        FSystem.Ioctl(FFd, TIOCNXCL, nullptr);
        FSystem.Close(FFd);
    }

    bool WarteAufAenderung(const Halt& halt) override
    {
        if (FKannNichtWarten.load())
            return false;
        FWartender.store(static_cast<std::uintptr_t>(pthread_self()));
        FWartet.store(true);
        int r = 0;
        // Announced before the last look at the stop: a stop from now on
        // finds the wait announced and interrupts it.
        if (!(halt && halt()))
            r = FSystem.WaitModem(FFd, TIOCM_CTS);
        FWartet.store(false);
        if (r == -EINTR || r == 0)
            return true;
        // The driver cannot wait for modem changes (or the device is gone):
        // the caller polls from now on.
        FKannNichtWarten.store(true);
        return false;
    }
    void Wecke() override
    {
        // Once is enough, whenever it comes (WaitModem). A waiter that has not
        // announced itself yet looks at the stop after announcing.
        if (FWartet.load())
            FSystem.Interrupt(FWartender.load());
    }

private:
    SerialSystem& FSystem;
    int FFd;
    std::atomic<bool> FWartet{false};
    std::atomic<std::uintptr_t> FWartender{0};
    std::atomic<bool> FKannNichtWarten{false};
};

} // namespace

long oeffneSeriell(const std::string& pfad, std::unique_ptr<Leitung>& leitung)
{
    // Such a port reads as noise, and driving it does nothing.
    if (geraeteQuelle().OhneUart(QFile::decodeName(QByteArray::fromStdString(pfad))))
        return FehlerOhneUart();
    SerialSystem& system = serialSystem();
    // No controlling terminal, no waiting for carrier; the line settings stay.
    const int fd = system.Open(pfad.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -fd;
    if (system.IsTty(fd) != 1) {
        system.Close(fd);
        return ENOTTY;
    }
    const int r = system.Ioctl(fd, TIOCEXCL, nullptr);
    if (r < 0) {
        system.Close(fd);
        return -r;
    }
    leitung = std::make_unique<SerielleLeitung>(system, fd);
    return 0;
}

void setSerialSystem(SerialSystem* system)
{
    gSerial.store(system != nullptr ? system : &gSystemSerial);
}

SerialSystem& serialSystem()
{
    return *gSerial.load();
}

} // namespace station
