/*
 * Implements the line behind TNetzHW for three kinds of port. One is a Windows COM port and one a
 * POSIX serial device reached through a replaceable SerialSystem. The third is a virtual bus in
 * POSIX shared memory: each station owns one of 64 slots, and the line is the OR of their bits.
 * Opening builds a Leitung and passes it to Wechsle, which publishes it and releases the previous
 * line once its in-flight count reaches zero. Errors reach the user as "Fehler: " plus a code.
 */
#include "mTNetzHW.h"

#include "platform/dialogs.h"
#include "uAnschluss.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace station {
namespace {

void zeigeFehler(long code)
{
    platform::ShowMessage(QStringLiteral("Fehler: ") + QString::number(code));
}

#ifdef _WIN32

class ComLeitung : public Leitung
{
public:
    explicit ComLeitung(HANDLE handle) : FHandle(handle) {}
    void Setze(bool level) override { EscapeCommFunction(FHandle, level ? SETRTS : CLRRTS); }
    bool Lies() override
    {
        DWORD status = 0;
        // If the status call fails, status stays 0 and the line reads as off.
        GetCommModemStatus(FHandle, &status);
        return (status & MS_CTS_ON) != 0;
    }
    void DtrAus() override { EscapeCommFunction(FHandle, CLRDTR); }
    void Freigeben() override { CloseHandle(FHandle); }

private:
    HANDLE FHandle;
};

#else

class SystemSerial : public SerialSystem
{
public:
    int Open(const char* path, int flags) override
    {
        const int fd = ::open(path, flags);
        // A -1 from the system call becomes the negated errno, the form SerialSystem results take.
        return fd >= 0 ? fd : -errno;
    }
    int Ioctl(int fd, unsigned long request, int* arg) override
    {
        const int r = arg != nullptr ? ::ioctl(fd, request, arg) : ::ioctl(fd, request);
        return r >= 0 ? r : -errno;
    }
    int IsTty(int fd) override { return ::isatty(fd) != 0 ? 1 : 0; }
    int Close(int fd) override { return ::close(fd) == 0 ? 0 : -errno; }
};

SystemSerial gSystemSerial;
// Serial calls go through this pointer so setSerialSystem can swap them at run time; it starts at
// the real system.
std::atomic<SerialSystem*> gSerial{&gSystemSerial};

// A serial port: each operation is one modem-control call.
class SerielleLeitung : public Leitung
{
public:
    SerielleLeitung(SerialSystem& system, int fd) : FSystem(system), FFd(fd) {}
    void Setze(bool level) override
    {
        // TIOCMBIS sets and TIOCMBIC clears only the RTS bit, leaving DTR and the other modem
        // lines as they are.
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
    void Freigeben() override { FSystem.Close(FFd); }

private:
    SerialSystem& FSystem;
    int FFd;
};

// Returns 0 or the error code.
int oeffneSeriell(const std::string& pfad, std::unique_ptr<Leitung>& leitung)
{
    SerialSystem& system = serialSystem();
    // No controlling terminal, no waiting for carrier; the line settings stay.
    const int fd = system.Open(pfad.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // SerialSystem errors come back negated and are returned as positive errno values.
    if (fd < 0)
        return -fd;
    // A path that opens but is not a terminal has no modem lines, so it is closed and reported as
    // ENOTTY.
    if (system.IsTty(fd) != 1) {
        system.Close(fd);
        return ENOTTY;
    }
    // TIOCEXCL puts the terminal into exclusive mode, so further opens of the device fail while
    // this station holds it.
    const int r = system.Ioctl(fd, TIOCEXCL, nullptr);
    if (r < 0) {
        system.Close(fd);
        return -r;
    }
    leitung = std::make_unique<SerielleLeitung>(system, fd);
    return 0;
}

// The shared memory of a virtual bus. Every field is accessed atomically.
struct BusSpeicher
{
    std::uint64_t pegel;  // bit i: slot i drives the line on
    std::int32_t pid[64]; // owner of slot i; 0 free, -1 being freed
};
constexpr int kSlots = 64;
// Several processes map this memory. Lock-free atomics act on the memory itself, which lets all of
// them use it.
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::int32_t>::is_always_lock_free);

class BusLeitung : public Leitung
{
public:
    // FBit is this slot's bit in pegel; slot 5 gives 0x20.
    BusLeitung(BusSpeicher* speicher, int slot)
        : FSpeicher(speicher), FSlot(slot), FBit(std::uint64_t{1} << slot)
    {}
    // Wired-OR: on while any station drives it on.
    void Setze(bool level) override
    {
        std::atomic_ref<std::uint64_t> pegel(FSpeicher->pegel);
        if (level)
            pegel.fetch_or(FBit);
        else
            pegel.fetch_and(~FBit);
    }
    // Reads the whole word, this station's own bit included.
    bool Lies() override { return std::atomic_ref<std::uint64_t>(FSpeicher->pegel).load() != 0; }
    void Freigeben() override
    {
        if (FSpeicher == nullptr)
            return;
        // The level bit is cleared before the slot is freed, so a free slot never keeps driving
        // the line; the null check turns a second call into a no-op.
        std::atomic_ref<std::uint64_t>(FSpeicher->pegel).fetch_and(~FBit);
        std::atomic_ref<std::int32_t>(FSpeicher->pid[FSlot]).store(0);
        munmap(FSpeicher, sizeof(BusSpeicher));
        FSpeicher = nullptr;
    }

private:
    BusSpeicher* FSpeicher;
    int FSlot;
    std::uint64_t FBit;
};

// Frees the slots of processes that no longer exist, clearing their level:
// a station that crashed while driving does not hold the line on.
void raeumeTote(BusSpeicher* speicher)
{
    std::atomic_ref<std::uint64_t> pegel(speicher->pegel);
    for (int i = 0; i < kSlots; ++i) {
        std::atomic_ref<std::int32_t> pid(speicher->pid[i]);
        std::int32_t besitzer = pid.load();
        // Signal 0 only checks that the process exists. A slot is reclaimed only when that check
        // fails with ESRCH; free slots, slots being freed and live owners this process may not
        // signal are left alone.
        if (besitzer <= 0 || kill(besitzer, 0) == 0 || errno != ESRCH)
            continue;
        // Only the one who wins the slot clears it, so a late clear cannot
        // hit a new owner's level.
        if (pid.compare_exchange_strong(besitzer, -1)) {
            // While the slot holds -1, no station can claim it, since claims expect 0.
            pegel.fetch_and(~(std::uint64_t{1} << i));
            pid.store(0);
        }
    }
}

int oeffneBus(const std::string& name, std::unique_ptr<Leitung>& leitung)
{
    const std::string objekt = busObjektName(name);
    // The first station creates the bus; mode 0600 limits it to the same user.
    const int fd = shm_open(objekt.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    struct stat info
    {
    };
    // A new object has size 0. ftruncate zero-fills it to one BusSpeicher, which means no level
    // and every slot free.
    if (fstat(fd, &info) != 0 || (info.st_size < static_cast<off_t>(sizeof(BusSpeicher)) &&
                                  ftruncate(fd, sizeof(BusSpeicher)) != 0)) {
        const int fehler = errno;
        close(fd);
        return fehler;
    }
    void* karte = mmap(nullptr, sizeof(BusSpeicher), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // errno is saved before close can change it; the mapping stays valid after the descriptor is
    // closed.
    const int fehler = errno;
    close(fd);
    if (karte == MAP_FAILED)
        return fehler;
    auto* speicher = static_cast<BusSpeicher*>(karte);
    raeumeTote(speicher);
    const std::int32_t ich = getpid();
    for (int i = 0; i < kSlots; ++i) {
        std::int32_t frei = 0;
        // Compare-and-exchange claims the first slot still 0, so two stations opening at once
        // never share a slot.
        if (std::atomic_ref<std::int32_t>(speicher->pid[i]).compare_exchange_strong(frei, ich)) {
            std::atomic_ref<std::uint64_t>(speicher->pegel).fetch_and(~(std::uint64_t{1} << i));
            leitung = std::make_unique<BusLeitung>(speicher, i);
            return 0;
        }
    }
    // When all 64 slots are owned, the mapping is dropped and EBUSY is returned.
    munmap(karte, sizeof(BusSpeicher));
    return EBUSY;
}

#endif

} // namespace

#ifndef _WIN32
void setSerialSystem(SerialSystem* system)
{
    gSerial.store(system != nullptr ? system : &gSystemSerial);
}

SerialSystem& serialSystem()
{
    return *gSerial.load();
}

void entferneBus(const std::string& name)
{
    shm_unlink(busObjektName(name).c_str());
}
#endif

std::string busObjektName(const std::string& name)
{
    // Example: "Klasse 1" becomes "/bitlauf-bus-Klasse%201"; '/' would become %2F.
    static const char hex[] = "0123456789ABCDEF";
    std::string objekt = "/bitlauf-bus";
    if (name.empty())
        return objekt;
    objekt += '-';
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '_' || b == '-') {
            objekt += c;
        } else {
            objekt += '%';
            objekt += hex[b >> 4];
            objekt += hex[b & 0xF];
        }
    }
    return objekt;
}

} // namespace station

using station::Leitung;

TNetzHW::TNetzHW() = default;

TNetzHW::~TNetzHW()
{
    Wechsle(nullptr);
}

// The count is raised before the port is checked again. If Wechsle replaced the port in between,
// the count is lowered and the new port is tried. The result is null once no port is set.
Leitung* TNetzHW::Betrete()
{
    for (;;) {
        Leitung* leitung = FPort.load();
        if (leitung == nullptr)
            return nullptr;
        leitung->FNutzer.fetch_add(1);
        // Paired with Wechsle: either this sees the switch and backs out, or
        // Wechsle sees this call in flight and waits for it.
        if (FPort.load() == leitung)
            return leitung;
        leitung->FNutzer.fetch_sub(1);
    }
}

void TNetzHW::Wechsle(std::unique_ptr<Leitung> neu)
{
    // The owning pointer goes into FAlte before the raw pointer is published, so the memory
    // outlives every caller that entered the line.
    Leitung* roh = neu.get();
    if (neu)
        FAlte.push_back(std::move(neu));
    Leitung* alt = FPort.exchange(roh);
    if (alt == nullptr)
        return;
    // Waits until every call that entered the old line has left; only then are its system
    // resources released.
    while (alt->FNutzer.load() != 0)
        std::this_thread::yield();
    alt->Freigeben();
}

void TNetzHW::SetzeLeitung(bool level)
{
    // Each successful Betrete needs exactly one decrement, or Wechsle would wait forever.
    if (Leitung* leitung = Betrete()) {
        leitung->Setze(level);
        leitung->FNutzer.fetch_sub(1);
    }
}

bool TNetzHW::LiesLeitung()
{
    Leitung* leitung = Betrete();
    if (leitung == nullptr)
        return false;
    const bool level = leitung->Lies();
    leitung->FNutzer.fetch_sub(1);
    return level;
}

void TNetzHW::Schliesse()
{
    Wechsle(nullptr);
}

void TNetzHW::Oeffne(std::uint8_t port)
{
    std::unique_ptr<Leitung> leitung;
#ifdef _WIN32
    const std::string name = "COM" + std::to_string(port);
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(handle)) <= 0) {
        station::zeigeFehler(static_cast<long>(GetLastError()));
        return;
    }
    leitung = std::make_unique<station::ComLeitung>(handle);
#else
    const std::string ziel = station::Oeffnungsziel(port);
    // "sim" and "sim:" open the default bus; "sim:NAME" opens NAME, the text after the
    // four-character prefix.
    if (ziel == "sim" || ziel.rfind("sim:", 0) == 0) {
        OeffneBus(ziel.size() > 4 ? ziel.substr(4) : std::string());
        return;
    }
    if (const int fehler = station::oeffneSeriell(ziel, leitung); fehler != 0) {
        station::zeigeFehler(fehler);
        return;
    }
#endif
    // roh stays valid after the move because FAlte keeps the line. The new port starts with RTS
    // and DTR off.
    Leitung* roh = leitung.get();
    Wechsle(std::move(leitung));
    SetzeLeitung(false);
    roh->DtrAus();
}

void TNetzHW::OeffneBus(const std::string& name)
{
#ifdef _WIN32
    (void)name;
    station::zeigeFehler(ERROR_NOT_SUPPORTED);
#else
    std::unique_ptr<Leitung> leitung;
    if (const int fehler = station::oeffneBus(name, leitung); fehler != 0) {
        station::zeigeFehler(fehler);
        return;
    }
    Wechsle(std::move(leitung));
    SetzeLeitung(false);
#endif
}
