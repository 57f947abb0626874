#include "uSeriell.h"

#include <windows.h>

#include <atomic>

namespace station {
namespace {

// A serial port: RTS and DTR through the port's escape functions, CTS from
// its modem status, and the wait for a change of CTS as an overlapped
// WaitCommEvent that a stop cuts short.
class ComLeitung : public Leitung
{
public:
    ComLeitung(HANDLE handle, HANDLE ereignis, HANDLE stop)
        : FHandle(handle), FEreignis(ereignis), FStop(stop)
    {
        FKannNichtWarten.store(SetCommMask(FHandle, EV_CTS) == 0);
    }
    void Setze(bool level) override { EscapeCommFunction(FHandle, level ? SETRTS : CLRRTS); }
    bool Lies() override
    {
        DWORD status = 0;
        if (GetCommModemStatus(FHandle, &status) == 0)
            return false;
        return (status & MS_CTS_ON) != 0;
    }
    void DtrAus() override { EscapeCommFunction(FHandle, CLRDTR); }
    void Freigeben() override
    {
        CloseHandle(FHandle);
        CloseHandle(FEreignis);
        CloseHandle(FStop);
    }

    bool WarteAufAenderung(const Halt& halt) override
    {
        if (FKannNichtWarten.load())
            return false;
        // A stop from here on leaves the stop event set (it resets only when
        // a wait takes it), so the wait below ends at once.
        if (halt && halt())
            return true;
        OVERLAPPED warten{};
        warten.hEvent = FEreignis;
        ResetEvent(FEreignis);
        DWORD maske = 0;
        if (WaitCommEvent(FHandle, &maske, &warten) == 0) {
            if (GetLastError() != ERROR_IO_PENDING) {
                // The driver cannot wait for modem changes: the caller polls.
                FKannNichtWarten.store(true);
                return false;
            }
            const HANDLE beide[2] = {FEreignis, FStop};
            if (WaitForMultipleObjects(2, beide, FALSE, INFINITE) != WAIT_OBJECT_0)
                CancelIoEx(FHandle, &warten);
            // The request must have ended before its OVERLAPPED goes: a wait
            // left pending keeps the process from ending.
            DWORD n = 0;
            GetOverlappedResult(FHandle, &warten, &n, TRUE);
        }
        return true;
    }
    void Wecke() override { SetEvent(FStop); }

private:
    HANDLE FHandle;
    HANDLE FEreignis; // the overlapped wait's, manual-reset
    HANDLE FStop;     // auto-reset: kept until a wait takes it
    std::atomic<bool> FKannNichtWarten{false};
};

} // namespace

long oeffneSeriell(const std::string& ziel, std::unique_ptr<Leitung>& leitung)
{
    const std::string pfad = ziel.rfind("\\\\.\\", 0) == 0 ? ziel : "\\\\.\\" + ziel;
    HANDLE handle = CreateFileA(pfad.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return static_cast<long>(GetLastError());
    HANDLE ereignis = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (ereignis == nullptr || stop == nullptr) {
        const long fehler = static_cast<long>(GetLastError());
        for (HANDLE h : {handle, ereignis, stop})
            if (h != nullptr)
                CloseHandle(h);
        return fehler;
    }
    leitung = std::make_unique<ComLeitung>(handle, ereignis, stop);
    return 0;
}

} // namespace station
