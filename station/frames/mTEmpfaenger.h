#pragma once
// The receiver thread: waits for a start bit on the line, reads the 20 frame
// bits at their middles, 1.5 to 20.5 bit times after the start edge, checks
// them and hands the result to the main thread after every frame. The
// instants, the decoding, the check and the address test are the frame
// reader's (uRahmenleser). On a line that keeps a record it reads the
// instants from the record, so a late wake-up or a slow hand-over loses
// nothing; the bit time is taken at each start edge.

#include "platform/ansi.h"
#include "platform/thread.h"
#include "uAufzeichnung.h"
#include "uMitschnitt.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TNetzHW;

class TEmpfaenger : public platform::TThread
{
public:
    TEmpfaenger(); // suspended, FreeOnTerminate

    virtual void SetzeBaud(std::int32_t wert);
    virtual void SetzePruefcode(std::uint8_t wert);
    virtual void SetzeDaten(std::uint8_t wert);
    virtual void SetzeEigeneAdresse(std::uint8_t wert);
    // Then runs OnEmpfang at once on the calling thread, when assigned.
    virtual void SetzeText(const platform::AnsiString& wert);
    virtual void SetzeZiel(std::uint8_t wert);
    virtual void SetzeNetz(TNetzHW* wert);
    virtual void SetzeAlle(bool wert);
    virtual std::int32_t HoleBaud();
    virtual std::uint8_t HolePruefcode();
    virtual std::uint8_t HoleDaten();
    virtual std::uint8_t HoleEigeneAdresse();
    virtual std::uint8_t HoleZiel();
    platform::AnsiString HoleText();
    // The start edge of the frame last read, on the line's clock (Jetzt of
    // TNetzHW), and its bit time in ns; valid inside OnEmpfang.
    station::Zeit HoleRahmenStart() const { return FRahmenStart.load(); }
    station::Zeit HoleRahmenTakt() const { return FRahmenTakt.load(); }
    // Where every frame's reads are logged for the line picture; before Start.
    void SetzeMitschnitt(std::shared_ptr<station::Mitschnitt> wert)
    {
        FMitschnitt = std::move(wert);
    }

    // FZiel, FQuelle, FDaten, FPruefcode from FBits by the frame reader's
    // rule (station::Felder); a non-zero byte is a 1.
    void SammleBits();
    // The frame reader's check (station::PruefcodeStimmt) over the fields.
    bool PruefcodeStimmt();
    // FBits[k] := wert, k from 1 to 20.
    void SetzeBit(int k, std::uint8_t wert) { FBits[static_cast<std::size_t>(k - 1)] = wert; }

    platform::TNotifyEvent OnEmpfang;
    // Terminate() is seen while waiting for a start bit and in its waits.

protected:
    void Execute() override;
    void StopRequested() override;

private:
    std::array<std::uint8_t, 20> FBits{};
    std::atomic<std::uint8_t> FPruefcode{0};
    std::atomic<std::uint8_t> FDaten{0};
    std::atomic<std::uint8_t> FEigeneAdresse{0};
    std::atomic<std::uint8_t> FQuelle{0};
    std::atomic<std::uint8_t> FZiel{0};
    std::atomic<bool> FAlle{false};
    std::atomic<std::int32_t> FBaud{0};
    std::mutex FTextMutex; // HoleText may be called at any time
    platform::AnsiString FText;
    std::atomic<TNetzHW*> FNetz{nullptr};
    std::atomic<station::Zeit> FRahmenStart{-1};
    std::atomic<station::Zeit> FRahmenTakt{0};
    std::shared_ptr<station::Mitschnitt> FMitschnitt;
};
