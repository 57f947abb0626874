#include "mTSender.h"

#include "mTNetzHW.h"
#include "uUtil.h"

TSender::TSender() : TThread(true)
{
    SetFreeOnTerminate(true);
}

void TSender::SetzeBaud(std::int32_t value)
{
    FBaud.store(value);
}
void TSender::SetzePruefcode(std::uint8_t value)
{
    FPruefcode.store(value);
}
void TSender::SetzeDaten(std::uint8_t value)
{
    FDaten.store(value);
}
void TSender::SetzeQuelle(std::uint8_t value)
{
    FQuelle.store(value);
}
void TSender::SetzeText(const platform::AnsiString& value)
{
    FText = value;
}
void TSender::SetzeZiel(std::uint8_t value)
{
    FZiel.store(value);
}
void TSender::SetzeNetz(TNetzHW* value)
{
    FNetz.store(value);
}
std::int32_t TSender::HoleBaud()
{
    return FBaud.load();
}
std::uint8_t TSender::HolePruefcode()
{
    return FPruefcode.load();
}
std::uint8_t TSender::HoleDaten()
{
    return FDaten.load();
}
std::uint8_t TSender::HoleQuelle()
{
    return FQuelle.load();
}
std::uint8_t TSender::HoleZiel()
{
    return FZiel.load();
}

void TSender::BerechnePruefcode()
{
    // Both addresses are read once here and kept for VerteileBits, so no
    // frame mixes an old and a new address. Reduced to the four bits a frame
    // carries, every frame leaves with a check code that matches its bits.
    FZielJetzt = FZiel.load() & 0x0F;
    FQuelleJetzt = FQuelle.load() & 0x0F;
    const unsigned eingabe = ((FZielJetzt * 16u + FQuelleJetzt) * 256u + FDaten.load()) & 0xFFFFu;
    FPruefcode.store(Crc4(static_cast<std::uint16_t>(eingabe)));
}

void TSender::VerteileBits()
{
    const unsigned pruefcode = FPruefcode.load();
    const unsigned daten = FDaten.load();
    for (unsigned k = 1; k <= 4; ++k) {
        FBits[k - 1] = static_cast<std::uint8_t>((FZielJetzt >> (4 - k)) & 1u);
        FBits[4 + k - 1] = static_cast<std::uint8_t>((FQuelleJetzt >> (4 - k)) & 1u);
        FBits[16 + k - 1] = static_cast<std::uint8_t>((pruefcode >> (4 - k)) & 1u);
    }
    for (unsigned k = 1; k <= 8; ++k)
        FBits[8 + k - 1] = static_cast<std::uint8_t>((daten >> (8 - k)) & 1u);
}

void TSender::SendeBit(bool level)
{
    TNetzHW* netz = FNetz.load();
    if (netz == nullptr)
        return;
    netz->SetzeLeitung(level);
    const bool gelesen = netz->LiesLeitung();
    if (gelesen != level && OnKollision) {
        // The report holds this bit up; the bits after it keep their length.
        const auto vorher = std::chrono::steady_clock::now();
        Synchronize(OnKollision);
        FVerzug += std::chrono::steady_clock::now() - vorher;
    }
}

bool TSender::WarteAufBit(std::int64_t k)
{
    return SleepUntil(FBeginn + k * FTakt + FVerzug, false);
}

void TSender::Execute()
{
    Synchronize(OnStart);
    const std::int32_t baud = FBaud.load();
    TNetzHW* netz = FNetz.load();
    // A rate below 1 has no bit time: nothing is sent, start and end are
    // still reported.
    if (baud >= 1 && netz != nullptr) {
        FTakt = std::chrono::milliseconds(Bitzeit(baud));
        FVerzug = {};
        FBeginn = std::chrono::steady_clock::now();
        std::int64_t k = 0;
        // Drives the level at the start of slot k and holds it for dauer
        // slots; false when aborted.
        auto sende = [&](bool level, int dauer) {
            if (!WarteAufBit(k))
                return false;
            SendeBit(level);
            k += dauer;
            return true;
        };

        bool weiter = sende(true, 1);
        for (int i = 0; i < 40 && weiter; ++i)
            weiter = sende(false, 1);
        for (std::size_t i = 0; i < FText.size() && weiter; ++i) {
            if (Terminated())
                break;
            FDaten.store(static_cast<std::uint8_t>(FText[i]));
            BerechnePruefcode();
            VerteileBits();
            weiter = sende(true, 1);
            for (std::size_t j = 0; j < FBits.size() && weiter; ++j)
                weiter = sende(FBits[j] != 0, 1);
            if (weiter)
                weiter = sende(false, 3);
        }
        if (weiter)
            weiter = WarteAufBit(k);
        if (!weiter)
            netz->SetzeLeitung(false);
    }
    Synchronize(OnEnde);
}
