#pragma once
// The station's access to the bus line: RTS drives it, CTS reads it.
//
// Behind the four operations lies a serial port or a virtual bus (a wired-OR
// line in shared memory that several stations on one machine share). One
// object is used at once by the main thread (opening, closing), the receiver
// (polling) and a sender (driving, reading back): the line operations are
// lock-free and act on the old port, on no port or on the new one while the
// main thread switches; a closed port's resources are released only once no
// call can still be inside it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace station {

// One open line: a serial port or a station slot on a virtual bus.
class Leitung
{
public:
    virtual ~Leitung() = default;
    virtual void Setze(bool level) = 0;
    virtual bool Lies() = 0;
    virtual void DtrAus() {}
    // Releases what the operating system holds for the line; called once,
    // when no call is in flight any more.
    virtual void Freigeben() = 0;
    // Calls in flight; the line is released only when this is 0.
    std::atomic<int> FNutzer{0};
};

// The operating-system calls of a serial port, replaceable by a test.
// Results: >= 0 success, else the negated error code (errno).
class SerialSystem
{
public:
    virtual ~SerialSystem() = default;
    virtual int Open(const char* path, int flags) = 0;
    virtual int Ioctl(int fd, unsigned long request, int* arg) = 0; // arg may be null
    virtual int IsTty(int fd) = 0;                                  // 1 yes, 0 no
    virtual int Close(int fd) = 0;
};

// The system in use; a null argument restores the real one.
void setSerialSystem(SerialSystem* system);
SerialSystem& serialSystem();

// Removes a virtual bus's shared memory (tests; stations keep working on
// what they have mapped).
void entferneBus(const std::string& name);

// The shared-memory object name of a bus: "/bitlauf-bus" for the default bus
// (empty name), "/bitlauf-bus-" plus the name for others, every character
// outside [A-Za-z0-9_-] written as %XX so no name leaves /dev/shm.
std::string busObjektName(const std::string& name);

} // namespace station

class TNetzHW
{
public:
    TNetzHW();
    TNetzHW(const TNetzHW&) = delete;
    TNetzHW& operator=(const TNetzHW&) = delete;
    // Releases the current port. The owner deletes the object only once no
    // worker can call it any more.
    virtual ~TNetzHW();

    // true: RTS on. No port: nothing.
    virtual void SetzeLeitung(bool level);
    // Port n: what BITLAUF_COM<n> names, else the user's choice, else
    // /dev/ttyS<n-1> (uAnschluss.h): a device path, "sim" = default virtual
    // bus or "sim:NAME" = named bus. Failure:
    // ShowMessage("Fehler: <errno>"), the previous port stays current.
    // Opening over an open port releases that one.
    virtual void Oeffne(std::uint8_t port);
    virtual void Schliesse();
    // CTS on. No port, or the status cannot be read: off, the idle level.
    virtual bool LiesLeitung();

    // Opens a virtual bus ("" = the machine's default bus) as the current
    // port, like Oeffne does.
    void OeffneBus(const std::string& name);

    bool HatPort() const { return FPort.load() != nullptr; }

protected:
    // Makes line the current port (null: no port), releasing the old one.
    void Wechsle(std::unique_ptr<station::Leitung> line);

private:
    // The current line with its in-flight count raised, or null.
    station::Leitung* Betrete();

    std::atomic<station::Leitung*> FPort{nullptr};
    // Lines no longer current; their memory lives until the object is freed,
    // as a caller may still touch the in-flight count.
    std::vector<std::unique_ptr<station::Leitung>> FAlte;
};
