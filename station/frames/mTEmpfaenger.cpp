/*
 * Runs the receive loop on a worker thread, while the main thread sets the rate, addresses and
 * line through atomics at any time. Each pass clears the text and waits for a start bit at the
 * current rate. It then reads 20 levels at the frame reader's instants and may log them.
 * SammleBits decodes the fields, and the check and address test turn them into a text of zero, one
 * or two characters. That text is published under FTextMutex and OnEmpfang runs on the main
 * thread. SetzeText publishes a text directly and calls OnEmpfang on the caller's thread.
 */
#include "mTEmpfaenger.h"

#include "mTNetzHW.h"
#include "uRahmenleser.h"
#include "uUtil.h"

#include <chrono>

TEmpfaenger::TEmpfaenger() : TThread(true)
{
    SetFreeOnTerminate(true);
}

void TEmpfaenger::SetzeBaud(std::int32_t wert)
{
    FBaud.store(wert);
}
void TEmpfaenger::SetzePruefcode(std::uint8_t wert)
{
    FPruefcode.store(wert);
}
void TEmpfaenger::SetzeDaten(std::uint8_t wert)
{
    FDaten.store(wert);
}
void TEmpfaenger::SetzeEigeneAdresse(std::uint8_t wert)
{
    FEigeneAdresse.store(wert);
}
void TEmpfaenger::SetzeText(const platform::AnsiString& wert)
{
    {
        // The lock is released before OnEmpfang runs, because a handler that calls HoleText would
        // block on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(FTextMutex);
        FText = wert;
    }
    if (OnEmpfang)
        OnEmpfang();
}
void TEmpfaenger::SetzeZiel(std::uint8_t wert)
{
    FZiel.store(wert);
}
void TEmpfaenger::SetzeNetz(TNetzHW* wert)
{
    FNetz.store(wert);
}
void TEmpfaenger::SetzeAlle(bool wert)
{
    FAlle.store(wert);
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
    std::array<bool, 20> bits{};
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = FBits[i] != 0;
    const station::Rahmenfelder felder = station::Felder(bits);
    FZiel.store(felder.ziel);
    FQuelle.store(felder.quelle);
    FDaten.store(felder.daten);
    FPruefcode.store(felder.pruefcode);
}

bool TEmpfaenger::PruefcodeStimmt()
{
    return station::PruefcodeStimmt(
        {FZiel.load(), FQuelle.load(), FDaten.load(), FPruefcode.load()});
}

void TEmpfaenger::StopRequested()
{
    // The pointer is loaded once, so a concurrent SetzeNetz(nullptr) cannot take effect between
    // the test and the call.
    if (TNetzHW* netz = FNetz.load())
        netz->Wecke();
}

void TEmpfaenger::Execute()
{
    using station::Zeit;
    // This lets the line's waits end as soon as the thread is terminated.
    const station::Halt halt = [this] { return Terminated(); };
    // Where the search for the next start bit begins; -1: from now.
    Zeit ab = -1;
    while (!Terminated()) {
        TNetzHW* netz = FNetz.load();
        if (netz == nullptr) {
            // With no line set, the loop polls every 10 ms, and a false result from SleepUntil
            // ends the thread.
            if (!SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10), true,
                            false))
                return;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(FTextMutex);
            // HoleText gives an empty text while the next frame is awaited.
            FText.clear();
        }
        if (ab < 0)
            ab = netz->Jetzt();
        const std::int32_t vorher = FBaud.load();
        Zeit start = -1;
        // A rate below 1 skips the wait, so start stays -1 and the pass ends in the sleep below.
        if (vorher >= 1) {
            start = netz->WarteAufStart(ab, Bitzeit(vorher), halt);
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
        const Zeit takt = BitzeitNs(baud);
        std::array<Zeit, 20> zeiten{};
        for (int k = 1; k <= 20; ++k)
            zeiten[static_cast<std::size_t>(k - 1)] = station::Lesezeit(start, takt, k);
        // A failed read drops the frame, and the next search starts from the current time.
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
        ab = station::Leseende(start, takt);
        // These are stored before Synchronize, so OnEmpfang sees this frame's values.
        FRahmenStart.store(start);
        FRahmenTakt.store(takt);

        SammleBits();
        platform::AnsiString text;
        const auto daten = static_cast<char>(FDaten.load());
        // A valid frame addressed elsewhere gives an empty text, yet still raises OnEmpfang. A
        // frame that fails the check shows its character plus '~', whatever its address.
        if (PruefcodeStimmt()) {
            if (station::FuerDieseStation(FZiel.load(), FEigeneAdresse.load(), FAlle.load()))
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
