#pragma once
// The sender thread: one text as a preamble and one 20-bit frame per
// character, bit k driven at start + k bit times on the monotonic clock and
// read back for collisions. On a line that keeps a record each level is
// entered at its scheduled instant and checked against what the whole line
// carried over that bit once the record is final there.

#include "platform/ansi.h"
#include "platform/thread.h"
#include "uAufzeichnung.h"
#include "uMitschnitt.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class TNetzHW;

class TSender : public platform::TThread
{
public:
    TSender(); // suspended, FreeOnTerminate, FZiel 1, FQuelle 7, FPruefcode 7

    virtual void SetzeBaud(std::int32_t wert);
    virtual void SetzePruefcode(std::uint8_t wert);
    virtual void SetzeDaten(std::uint8_t wert);
    virtual void SetzeQuelle(std::uint8_t wert);
    virtual void SetzeText(const platform::AnsiString& wert);
    virtual void SetzeZiel(std::uint8_t wert);
    virtual void SetzeNetz(TNetzHW* wert);
    virtual std::int32_t HoleBaud();
    virtual std::uint8_t HolePruefcode();
    virtual std::uint8_t HoleDaten();
    virtual std::uint8_t HoleQuelle();
    virtual std::uint8_t HoleZiel();

    // Drives one bit and reads it back; a difference runs OnKollision. On a
    // record the check is made once the bit is final, during a later bit.
    void SendeBit(bool level);
    // FPruefcode from FZiel, FQuelle (each reduced to four bits) and FDaten.
    void BerechnePruefcode();
    // FBits[1..20] from FZiel, FQuelle, FDaten and FPruefcode.
    void VerteileBits();
    // FBits[k], k from 1 to 20.
    std::uint8_t HoleBit(int k) const { return FBits[static_cast<std::size_t>(k - 1)]; }
    // Where every collision is logged for the line picture; before Start.
    void SetzeMitschnitt(std::shared_ptr<station::Mitschnitt> wert)
    {
        FMitschnitt = std::move(wert);
    }

    // How often the schedule moved on because the thread woke too late for
    // the record (figures for the benchmark).
    int HoleVerschiebungen() const { return FVerschiebungen.load(); }

    platform::TNotifyEvent OnStart;
    platform::TNotifyEvent OnEnde;
    platform::TNotifyEvent OnKollision;
    // Terminate(): honoured before the next character (the frame in progress
    // completes). Abort(): ends at once, leaves the line off, still reports
    // OnEnde.

protected:
    void Execute() override;

private:
    // Waits until bit slot k begins; false when aborted. On a record a
    // sender held up for longer than readers wait moves its schedule on
    // where that is allowed (between frames).
    bool WarteAufBit(std::int64_t k, bool darfVerschieben);
    // One level held for dauer bit slots.
    struct Schritt
    {
        bool level;
        int dauer;
    };
    // Sends the preamble or a frame from slot k on; k ends past it. false
    // when aborted.
    bool SendeFolge(const Schritt* schritte, std::size_t anzahl, std::int64_t& k);
    // Reports the collisions of the bits checked so far; warten: until every
    // bit driven is checked. false when aborted.
    bool PruefeOffene(bool warten);
    station::Zeit Beginn(std::int64_t k) const { return FBeginn + k * FTakt + FVerzug; }

    std::array<std::uint8_t, 20> FBits{};
    std::atomic<std::uint8_t> FPruefcode{7};
    std::atomic<std::uint8_t> FDaten{0};
    std::atomic<std::uint8_t> FQuelle{7};
    std::atomic<std::uint8_t> FZiel{1};
    std::atomic<std::int32_t> FBaud{0};
    platform::AnsiString FText;
    std::atomic<TNetzHW*> FNetz{nullptr};

    // The schedule: bit slot k begins at FBeginn + k * FTakt + FVerzug, where
    // FVerzug is how far it was moved on: by the time collision reports held
    // the sender up on a live line, by a late wake-up on a record.
    station::Zeit FBeginn = 0;
    station::Zeit FTakt = 0;
    std::int32_t FBaudJetzt = 0; // the rate of this run
    station::Zeit FVerzug = 0;
    std::atomic<int> FVerschiebungen{0};
    // The bit being driven.
    station::Zeit FBitVon = -1;
    station::Zeit FBitBis = -1;
    // Bits driven and not yet checked, oldest first.
    struct Offen
    {
        bool level;
        station::Zeit von;
        station::Zeit bis;
    };
    std::array<Offen, 256> FOffen{};
    std::size_t FOffenErstes = 0;
    std::size_t FOffenAnzahl = 0;
    // The frame's addresses, read once per character.
    std::uint8_t FZielJetzt = 0;
    std::uint8_t FQuelleJetzt = 0;
    std::shared_ptr<station::Mitschnitt> FMitschnitt;
};
