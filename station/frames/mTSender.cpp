#include "mTSender.h"

#include "mTNetzHW.h"
#include "uUtil.h"

TSender::TSender() : TThread(true)
{
    SetFreeOnTerminate(true);
}

void TSender::SetzeBaud(std::int32_t wert)
{
    FBaud.store(wert);
}
void TSender::SetzePruefcode(std::uint8_t wert)
{
    FPruefcode.store(wert);
}
void TSender::SetzeDaten(std::uint8_t wert)
{
    FDaten.store(wert);
}
void TSender::SetzeQuelle(std::uint8_t wert)
{
    FQuelle.store(wert);
}
void TSender::SetzeText(const platform::AnsiString& wert)
{
    FText = wert;
}
void TSender::SetzeZiel(std::uint8_t wert)
{
    FZiel.store(wert);
}
void TSender::SetzeNetz(TNetzHW* wert)
{
    FNetz.store(wert);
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
    // Outside the schedule (a direct call) the bit begins now and lasts one
    // bit time.
    const station::Zeit von = FBitVon >= 0 ? FBitVon : netz->Jetzt();
    const station::Zeit bis = FBitVon >= 0 ? FBitBis : von + FTakt;
    netz->SetzeLeitungUm(level, von);
    if (FOffenAnzahl == FOffen.size() && !PruefeOffene(true))
        return;
    FOffen[(FOffenErstes + FOffenAnzahl) % FOffen.size()] = {level, von, bis};
    ++FOffenAnzahl;
    PruefeOffene(false);
}

bool TSender::PruefeOffene(bool warten)
{
    TNetzHW* netz = FNetz.load();
    while (FOffenAnzahl > 0 && netz != nullptr) {
        const Offen bit = FOffen[FOffenErstes];
        const int anders = netz->PruefeBit(bit.level, bit.von, bit.bis);
        if (anders < 0) {
            if (!warten)
                return true;
            const auto frist = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(
                std::max(bit.bis + netz->Verzug(), netz->Jetzt() + station::kMs)));
            if (!SleepUntil(frist, false, false))
                return false;
            continue;
        }
        FOffenErstes = (FOffenErstes + 1) % FOffen.size();
        --FOffenAnzahl;
        if (anders > 0 && FMitschnitt)
            FMitschnitt->kollisionen.Schreibe({bit.von, bit.bis - bit.von, bit.level});
        if (anders > 0 && OnKollision) {
            const station::Zeit vorher = netz->Jetzt();
            Synchronize(OnKollision);
            // On a live line the report holds this bit up and the bits after
            // it keep their length; on a record the bits keep their instants.
            if (!netz->Aufzeichnend())
                FVerzug += netz->Jetzt() - vorher;
        }
    }
    return true;
}

bool TSender::WarteAufBit(std::int64_t k, bool darfVerschieben)
{
    TNetzHW* netz = FNetz.load();
    const bool aufzeichnend = netz != nullptr && netz->Aufzeichnend();
    // On a record only the instant counts, not when the thread wakes: no spin.
    if (!SleepUntil(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(Beginn(k))),
                    false, !aufzeichnend))
        return false;
    if (aufzeichnend && darfVerschieben) {
        const station::Zeit spaet = netz->Jetzt() - Beginn(k);
        if (spaet > station::spaetAb(netz->Verzug())) {
            FVerzug += spaet;
            FVerschiebungen.fetch_add(1);
        }
    }
    return true;
}

bool TSender::SendeFolge(const Schritt* schritte, std::size_t anzahl, std::int64_t& k)
{
    TNetzHW* netz = FNetz.load();
    if (!WarteAufBit(k, true))
        return false;
    if (!netz->Aufzeichnend()) {
        // A live line: each level driven at its own time and read back at once.
        for (std::size_t i = 0; i < anzahl; ++i) {
            if (i > 0 && !WarteAufBit(k, false))
                return false;
            FBitVon = Beginn(k);
            FBitBis = Beginn(k + schritte[i].dauer);
            SendeBit(schritte[i].level);
            k += schritte[i].dauer;
        }
        return true;
    }
    // On a record the whole frame is entered at its start, so its instants
    // are fixed however late this thread runs during it; the schedule moves
    // on only between frames, where it lengthens a rest.
    const std::int64_t erstes = k;
    for (std::size_t i = 0; i < anzahl; ++i) {
        FBitVon = Beginn(k);
        FBitBis = Beginn(k + schritte[i].dauer);
        SendeBit(schritte[i].level);
        k += schritte[i].dauer;
    }
    netz->RahmenEingetragen(FBaudJetzt);
    // Awake once a bit, to report collisions as the record becomes final.
    for (std::int64_t j = erstes + 1; j <= k; ++j) {
        if (!WarteAufBit(j, false))
            return false;
        if (!PruefeOffene(false))
            return false;
    }
    return true;
}

void TSender::Execute()
{
    Synchronize(OnStart);
    const std::int32_t baud = FBaud.load();
    TNetzHW* netz = FNetz.load();
    // A rate below 1 has no bit time: nothing is sent, start and end are
    // still reported.
    if (baud >= 1 && netz != nullptr) {
        FTakt = BitzeitNs(baud);
        FBaudJetzt = baud;
        FVerzug = 0;
        FOffenAnzahl = 0;
        FBeginn = netz->Jetzt();
        std::int64_t k = 0;

        std::array<Schritt, 41> praeambel;
        praeambel.fill({false, 1});
        praeambel[0].level = true;
        bool weiter = SendeFolge(praeambel.data(), praeambel.size(), k);
        for (std::size_t i = 0; i < FText.size() && weiter; ++i) {
            if (Terminated())
                break;
            FDaten.store(static_cast<std::uint8_t>(FText[i]));
            BerechnePruefcode();
            VerteileBits();
            std::array<Schritt, 22> rahmen;
            rahmen[0] = {true, 1};
            for (std::size_t j = 0; j < FBits.size(); ++j)
                rahmen[j + 1] = {FBits[j] != 0, 1};
            rahmen[21] = {false, 3};
            weiter = SendeFolge(rahmen.data(), rahmen.size(), k);
        }
        if (weiter)
            weiter = WarteAufBit(k, false);
        if (weiter)
            weiter = PruefeOffene(true);
        // Aborted: off from now on (after what a record already holds).
        if (!weiter)
            netz->SetzeLeitungUm(false, netz->Jetzt());
        FBitVon = FBitBis = -1;
    }
    Synchronize(OnEnde);
}
