#pragma once
// The sender thread: one text as a preamble and one 20-bit frame per
// character, every bit driven at its own time against the monotonic clock
// and read back for collisions.

#include "platform/ansi.h"
#include "platform/thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

class TNetzHW;

class TSender : public platform::TThread
{
public:
    TSender(); // suspended, FreeOnTerminate, FZiel 1, FQuelle 7, FPruefcode 7

    virtual void SetzeBaud(std::int32_t value);
    virtual void SetzePruefcode(std::uint8_t value);
    virtual void SetzeDaten(std::uint8_t value);
    virtual void SetzeQuelle(std::uint8_t value);
    virtual void SetzeText(const platform::AnsiString& value);
    virtual void SetzeZiel(std::uint8_t value);
    virtual void SetzeNetz(TNetzHW* value);
    virtual std::int32_t HoleBaud();
    virtual std::uint8_t HolePruefcode();
    virtual std::uint8_t HoleDaten();
    virtual std::uint8_t HoleQuelle();
    virtual std::uint8_t HoleZiel();

    // Drives one bit and reads it back; a difference runs OnKollision.
    void SendeBit(bool level);
    // FPruefcode from FZiel, FQuelle (each reduced to four bits) and FDaten.
    void BerechnePruefcode();
    // FBits[1..20] from FZiel, FQuelle, FDaten and FPruefcode.
    void VerteileBits();
    // FBits[k], k from 1 to 20.
    std::uint8_t HoleBit(int k) const { return FBits[static_cast<std::size_t>(k - 1)]; }

    platform::TNotifyEvent OnStart;
    platform::TNotifyEvent OnEnde;
    platform::TNotifyEvent OnKollision;
    // Terminate(): honoured before the next character (the frame in progress
    // completes). Abort(): ends at once, leaves the line off, still reports
    // OnEnde.

protected:
    void Execute() override;

private:
    // Waits until bit slot k begins; false when aborted.
    bool WarteAufBit(std::int64_t k);

    std::array<std::uint8_t, 20> FBits{};
    std::atomic<std::uint8_t> FPruefcode{7};
    std::atomic<std::uint8_t> FDaten{0};
    std::atomic<std::uint8_t> FQuelle{7};
    std::atomic<std::uint8_t> FZiel{1};
    std::atomic<std::int32_t> FBaud{0};
    platform::AnsiString FText;
    std::atomic<TNetzHW*> FNetz{nullptr};

    // The schedule: bit slot k begins at FBeginn + k * FTakt + FVerzug, where
    // FVerzug is the time collision reports held the sender up.
    std::chrono::steady_clock::time_point FBeginn;
    std::chrono::steady_clock::duration FTakt{};
    std::chrono::steady_clock::duration FVerzug{};
    // The frame's addresses, read once per character.
    std::uint8_t FZielJetzt = 0;
    std::uint8_t FQuelleJetzt = 0;
};
