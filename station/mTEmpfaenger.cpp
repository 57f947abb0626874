/*
 * Receives frames from the line a TNetzHW holds. Execute waits for a start edge and samples twenty
 * bits in the middle of their slots. SammleBits splits them into target, source, data and check
 * code, and the character is stored in FText before OnEmpfang runs through Synchronize. Rate, own
 * address and target filter are atomics that other threads may change between frames. FText sits
 * behind FTextMutex because HoleText and SetzeText reach it from outside the thread.
 */
#include "mTEmpfaenger.h"

#include "mTNetzHW.h"
#include "uUtil.h"

#include <chrono>

TEmpfaenger::TEmpfaenger() : TThread(true)
{
    SetFreeOnTerminate(true);
}

void TEmpfaenger::SetzeBaud(std::int32_t value)
{
    FBaud.store(value);
}
void TEmpfaenger::SetzePruefcode(std::uint8_t value)
{
    FPruefcode.store(value);
}
void TEmpfaenger::SetzeDaten(std::uint8_t value)
{
    FDaten.store(value);
}
void TEmpfaenger::SetzeEigeneAdresse(std::uint8_t value)
{
    FEigeneAdresse.store(value);
}
// Unlike the receiving loop, this runs OnEmpfang on the caller's thread, after the lock is
// released, so a handler can call HoleText without blocking on FTextMutex.
void TEmpfaenger::SetzeText(const platform::AnsiString& value)
{
    {
        std::lock_guard<std::mutex> lock(FTextMutex);
        FText = value;
    }
    if (OnEmpfang)
        OnEmpfang();
}
void TEmpfaenger::SetzeZiel(std::uint8_t value)
{
    FZiel.store(value);
}
void TEmpfaenger::SetzeNetz(TNetzHW* value)
{
    FNetz.store(value);
}
void TEmpfaenger::SetzeAlle(bool value)
{
    FAlle.store(value);
}
std::int32_t TEmpfaenger::HoleBaud()
{
    return FBaud.load();
}
std::uint8_t TEmpfaenger::HolePruefcode()
{
    return FPruefcode.load();
}
std::uint8_t TEmpfaenger::HoleDaten()
{
    return FDaten.load();
}
std::uint8_t TEmpfaenger::HoleEigeneAdresse()
{
    return FEigeneAdresse.load();
}
std::uint8_t TEmpfaenger::HoleZiel()
{
    return FZiel.load();
}
platform::AnsiString TEmpfaenger::HoleText()
{
    std::lock_guard<std::mutex> lock(FTextMutex);
    return FText;
}

// Bits are stored one per byte and assembled most significant first; fields count from 1, so FBits
// values 1,0,1,1 at positions 1 to 4 give a target of 11.
void TEmpfaenger::SammleBits()
{
    auto feld = [this](int erstes, int breite) {
        unsigned wert = 0;
        for (int k = 0; k < breite; ++k)
            wert = (wert << 1) | (FBits[static_cast<std::size_t>(erstes - 1 + k)] != 0 ? 1u : 0u);
        return static_cast<std::uint8_t>(wert);
    };
    FZiel.store(feld(1, 4));
    FQuelle.store(feld(5, 4));
    FDaten.store(feld(9, 8));
    FPruefcode.store(feld(17, 4));
}

// Rebuilds the 16-bit input from target and source as the top two nibbles and data as the low
// byte: target 1, source 7, data 65 give (1*16+7)*256+65 = 5953. It reads what SammleBits stored,
// so it must run after it.
bool TEmpfaenger::PruefcodeStimmt()
{
    const unsigned eingabe =
        ((FZiel.load() * 16u + FQuelle.load()) * 256u + FDaten.load()) & 0xFFFFu;
    return Crc4(static_cast<std::uint16_t>(eingabe)) == FPruefcode.load();
}

// Wakes the network so a wait blocked inside it can return and see the stop.
void TEmpfaenger::StopRequested()
{
    if (TNetzHW* netz = FNetz.load())
        netz->Wecke();
}

void TEmpfaenger::Execute()
{
    using station::Zeit;
    const station::Halt halt = [this] { return Terminated(); };
    // Where the search for the next start bit begins; -1: from now.
    Zeit ab = -1;
    while (!Terminated()) {
        TNetzHW* netz = FNetz.load();
        // Without a network there is nothing to poll: it retries every 10 ms, and the thread ends
        // when the wait reports false.
        if (netz == nullptr) {
            if (!SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10), true,
                            false))
                return;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(FTextMutex);
            FText.clear();
        }
        if (ab < 0)
            ab = netz->Jetzt();
        const std::int32_t vorher = FBaud.load();
        Zeit start = -1;
        if (vorher >= 1) {
            start = netz->WarteAufStart(ab, Bitzeit(vorher), halt);
            // A failed or aborted search drops the position, so the next round searches from the
            // current time.
            if (start < 0) {
                ab = -1;
                continue;
            }
        }
        // The rate counts from the start edge, so a rate chosen just before
        // a text applies to its first frame.
        const std::int32_t baud = FBaud.load();
        if (start < 0 || baud < 1) {
            // No bit time: nothing can be read; look again for a new rate.
            if (!SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10), true,
                            false))
                return;
            ab = -1;
            continue;
        }
        // With takt 100 and start 1000 the samples fall at 1150, 1250, … 3050, the middles of the
        // 20 slots after the start bit.
        const Zeit takt = Bitzeit(baud) * station::kMs;
        // The start may come from another process's memory: sums saturate.
        std::array<Zeit, 20> zeiten{};
        for (std::size_t i = 0; i < zeiten.size(); ++i)
            zeiten[i] = station::plusSatt(start, takt * static_cast<Zeit>(i + 1) + takt / 2);
        if (!netz->LiesPegel(zeiten.data(), static_cast<int>(zeiten.size()), FBits.data(), halt)) {
            ab = -1;
            continue;
        }
        if (FMitschnitt) {
            station::Empfangslesung lesung{start, takt, zeiten, {}};
            for (std::size_t i = 0; i < FBits.size(); ++i)
                lesung.pegel[i] = FBits[i] != 0;
            FMitschnitt->empfang.Schreibe(lesung);
        }
        // Past bit 20 and into the rest, so a last bit at 1 is no start bit.
        ab = station::plusSatt(start, 22 * takt + takt / 2);
        // Continuing the example, the next search begins at 1000 + 2200 + 50 = 3250.
        FRahmenStart.store(start);
        FRahmenTakt.store(takt);

        SammleBits();
        platform::AnsiString text;
        const auto daten = static_cast<char>(FDaten.load());
        // A frame that passes the check is kept only when addressed to this station or to 15, or
        // when FAlle is set; otherwise the text stays empty. A frame that fails is kept whatever
        // its target, marked with '~'.
        if (PruefcodeStimmt()) {
            const std::uint8_t ziel = FZiel.load();
            if (ziel == FEigeneAdresse.load() || ziel == 15 || FAlle.load())
                text.assign(1, daten);
        } else {
            text.assign(1, daten);
            text += '~';
        }
        {
            std::lock_guard<std::mutex> lock(FTextMutex);
            FText = text;
        }
        Synchronize(OnEmpfang);
    }
}
