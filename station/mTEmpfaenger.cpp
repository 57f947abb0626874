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

bool TEmpfaenger::PruefcodeStimmt()
{
    const unsigned eingabe =
        ((FZiel.load() * 16u + FQuelle.load()) * 256u + FDaten.load()) & 0xFFFFu;
    return Crc4(static_cast<std::uint16_t>(eingabe)) == FPruefcode.load();
}

bool TEmpfaenger::LiesPegel()
{
    TNetzHW* netz = FNetz.load();
    return netz != nullptr && netz->LiesLeitung();
}

void TEmpfaenger::Execute()
{
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::duration<double, std::milli>;
    while (!Terminated()) {
        const std::int32_t baud = FBaud.load();
        if (baud < 1) {
            // No bit time: nothing can be read; look again for a new rate.
            if (!SleepUntil(Clock::now() + std::chrono::milliseconds(10), true))
                return;
            continue;
        }
        const Millis takt(Bitzeit(baud));
        {
            std::lock_guard<std::mutex> lock(FTextMutex);
            FText.clear();
        }
        // A level, not an edge: a line already on counts as a start bit.
        while (!LiesPegel()) {
            if (Terminated())
                return;
            platform::Sleep(0);
        }
        const auto start = Clock::now();
        // Each read in the middle of its bit, timed from the start edge, so a
        // late wake-up does not shift the reads after it.
        auto nach = [&](double bits) {
            return start + std::chrono::duration_cast<Clock::duration>(takt * bits);
        };
        for (int i = 1; i <= 20; ++i) {
            if (!SleepUntil(nach(i + 0.5), true))
                return;
            FBits[static_cast<std::size_t>(i - 1)] = LiesPegel() ? 1 : 0;
        }
        // Past bit 20 and into the rest, so a last bit at 1 is no start bit.
        if (!SleepUntil(nach(22.5), true))
            return;

        SammleBits();
        platform::AnsiString text;
        const auto daten = static_cast<char>(FDaten.load());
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
