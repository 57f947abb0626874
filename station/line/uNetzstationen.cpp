#include "uNetzstationen.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace station {

Netzstationen::~Netzstationen()
{
    while (!FStationen.empty())
        LasseGehen(FStationen.begin());
    LasseStoerungGehen();
}

Netzfehler Netzstationen::Zaehle(Netzfehler grund)
{
    if (grund != Netzfehler::Keiner)
        FVerworfen[static_cast<std::size_t>(grund)].fetch_add(1, std::memory_order_relaxed);
    return grund;
}

Netzfehler Netzstationen::Pruefe(const Netzprobe& probe, std::uint64_t schreiber)
{
    // A broken sample binds nothing: a writer's first valid id is its own.
    if (const Netzfehler f = PruefeProbe(probe, std::nullopt); f != Netzfehler::Keiner)
        return Zaehle(f);
    if (probe.station == FEigene)
        return Zaehle(Netzfehler::Fremd);
    std::lock_guard<std::mutex> lock(FBindungen);
    if (const auto w = FIdJeSchreiber.find(schreiber); w != FIdJeSchreiber.end())
        return w->second.station == probe.station ? Netzfehler::Keiner : Zaehle(Netzfehler::Fremd);
    if (FSchreiberJeId.count(probe.station) != 0)
        return Zaehle(Netzfehler::Fremd);
    if (FIdJeSchreiber.size() >= kNetzSchreiberMax)
        return Zaehle(Netzfehler::Voll);
    FIdJeSchreiber.emplace(schreiber, Bindung{probe.station, ++FMarke});
    FSchreiberJeId.emplace(probe.station, schreiber);
    return Netzfehler::Keiner;
}

Netzfehler Netzstationen::Nimm(const Netzprobe& probe, std::uint64_t schreiber,
                               std::uint64_t instanz, Zeit empfangen, Zeit ungeregelt)
{
    {
        std::lock_guard<std::mutex> lock(FBindungen);
        const auto w = FIdJeSchreiber.find(schreiber);
        if (w == FIdJeSchreiber.end() || w->second.station != probe.station)
            return Zaehle(Netzfehler::Fremd);
    }
    auto it = FStationen.find(probe.station);
    const Netzfehler fehler =
        PruefeProbe(probe, it != FStationen.end() ? std::optional<std::uint32_t>(it->second.folge)
                                                  : std::nullopt);
    if (fehler != Netzfehler::Keiner)
        return Zaehle(fehler);
    if (it == FStationen.end()) {
        const int platz = FBus.BelegeFremd();
        if (platz < 0)
            return Zaehle(Netzfehler::Voll);
        it = FStationen.emplace(probe.station, Station{}).first;
        it->second.platz = platz;
        std::lock_guard<std::mutex> lock(FHerkunftMutex);
        FHerkunft[platz] = probe.herkunft;
    }
    Station& s = it->second;
    s.schreiber = schreiber;
    s.instanz = instanz;
    s.zuletzt = empfangen;
    s.folge = probe.folge;
    // Mapped between the unslewed clocks, then onto this record's.
    if (!s.uhr.Bilde(probe, plusSatt(empfangen, ungeregelt), FAbbild))
        return Zaehle(Netzfehler::Zeit);
    for (Flanke& f : FAbbild)
        f.zeit = plusSatt(f.zeit, -ungeregelt);
    if (!s.bremse.Lasse(FAbbild))
        return Zaehle(Netzfehler::Flut);
    for (const Flanke& f : FAbbild)
        FBus.SetzeFremd(s.platz, f.zeit, f.pegel);
    return Netzfehler::Keiner;
}

void Netzstationen::LasseGehen(std::map<std::uint64_t, Station>::iterator it)
{
    const int platz = it->second.platz;
    FStationen.erase(it);
    // From the readers' horizon on: the line is free for them at once; what
    // they have read stays as it was.
    FBus.GibFremdFrei(platz, FBus.Horizont() + kMs);
    std::lock_guard<std::mutex> lock(FHerkunftMutex);
    FHerkunft.erase(platz);
}

void Netzstationen::Vergiss(std::uint64_t instanz)
{
    const auto it = std::find_if(FStationen.begin(), FStationen.end(),
                                 [&](const auto& s) { return s.second.instanz == instanz; });
    if (it != FStationen.end())
        LasseGehen(it);
}

std::uint64_t Netzstationen::Marke() const
{
    std::lock_guard<std::mutex> lock(FBindungen);
    return FMarke;
}

void Netzstationen::Behalte(const std::vector<std::uint64_t>& schreiber, std::uint64_t marke)
{
    std::vector<std::uint64_t> sortiert = schreiber;
    std::sort(sortiert.begin(), sortiert.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> weg; // (id, writer)
    {
        std::lock_guard<std::mutex> lock(FBindungen);
        for (auto it = FIdJeSchreiber.begin(); it != FIdJeSchreiber.end();) {
            if (it->second.marke <= marke &&
                !std::binary_search(sortiert.begin(), sortiert.end(), it->first)) {
                weg.emplace_back(it->second.station, it->first);
                FSchreiberJeId.erase(it->second.station);
                it = FIdJeSchreiber.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& [id, wer] : weg) {
        const auto it = FStationen.find(id);
        if (it != FStationen.end() && it->second.schreiber == wer)
            LasseGehen(it);
    }
}

void Netzstationen::Raeume(Zeit nun)
{
    for (auto it = FStationen.begin(); it != FStationen.end();) {
        const auto weiter = std::next(it);
        if (nun - it->second.zuletzt > kStille)
            LasseGehen(it);
        it = weiter;
    }
}

Netzfehler Netzstationen::PruefeStoerung(const Netzprobe& probe, std::uint64_t schreiber)
{
    if (const Netzfehler f = PruefeProbe(probe, std::nullopt); f != Netzfehler::Keiner)
        return Zaehle(f);
    std::lock_guard<std::mutex> lock(FBindungen);
    if (FStoerSchreiber == 0) {
        FStoerSchreiber = schreiber;
        FStoerMarke = ++FMarke;
    }
    return FStoerSchreiber == schreiber ? Netzfehler::Keiner : Zaehle(Netzfehler::Zweitquelle);
}

Netzfehler Netzstationen::NimmStoerung(const Netzprobe& probe, std::uint64_t schreiber,
                                       std::uint64_t instanz, Zeit empfangen, Zeit ungeregelt)
{
    {
        std::lock_guard<std::mutex> lock(FBindungen);
        if (FStoerSchreiber != schreiber)
            return Zaehle(Netzfehler::Zweitquelle);
    }
    Station& s = FStoerung;
    // A source bound anew starts with a clean sequence, mapping and brake.
    if (s.platz >= 0 && s.schreiber != schreiber)
        LasseStoerungGehen();
    const Netzfehler fehler =
        PruefeProbe(probe, s.platz >= 0 ? std::optional<std::uint32_t>(s.folge) : std::nullopt);
    if (fehler != Netzfehler::Keiner)
        return Zaehle(fehler);
    if (s.platz < 0) {
        const int platz = FBus.BelegeFremd();
        if (platz < 0)
            return Zaehle(Netzfehler::Voll);
        s.platz = platz;
        FStoerplatz.store(platz);
    }
    s.schreiber = schreiber;
    s.instanz = instanz;
    s.zuletzt = empfangen;
    s.folge = probe.folge;
    if (!s.uhr.Bilde(probe, plusSatt(empfangen, ungeregelt), FAbbild))
        return Zaehle(Netzfehler::Zeit);
    for (Flanke& f : FAbbild)
        f.zeit = plusSatt(f.zeit, -ungeregelt);
    if (!s.bremse.Lasse(FAbbild))
        return Zaehle(Netzfehler::Flut);
    for (const Flanke& f : FAbbild)
        FBus.SetzeFremd(s.platz, f.zeit, f.pegel);
    return Netzfehler::Keiner;
}

void Netzstationen::LasseStoerungGehen()
{
    if (FStoerung.platz >= 0)
        FBus.GibFremdFrei(FStoerung.platz, FBus.Horizont() + kMs);
    FStoerung = Station{};
    FStoerplatz.store(-1);
}

void Netzstationen::VergissStoerung(std::uint64_t instanz)
{
    if (FStoerung.platz < 0 || FStoerung.instanz != instanz)
        return;
    {
        // A later source may bind once this one has left.
        std::lock_guard<std::mutex> lock(FBindungen);
        if (FStoerSchreiber == FStoerung.schreiber)
            FStoerSchreiber = 0;
    }
    LasseStoerungGehen();
}

void Netzstationen::BehalteStoerung(const std::vector<std::uint64_t>& schreiber,
                                    std::uint64_t marke)
{
    std::uint64_t weg = 0;
    {
        std::lock_guard<std::mutex> lock(FBindungen);
        if (FStoerSchreiber == 0 || FStoerMarke > marke ||
            std::find(schreiber.begin(), schreiber.end(), FStoerSchreiber) != schreiber.end())
            return;
        weg = std::exchange(FStoerSchreiber, 0);
    }
    if (FStoerung.platz >= 0 && FStoerung.schreiber == weg)
        LasseStoerungGehen();
}

std::array<std::uint64_t, kNetzfehlerArten> Netzstationen::Verworfen() const
{
    std::array<std::uint64_t, kNetzfehlerArten> aus{};
    for (std::size_t i = 0; i < aus.size(); ++i)
        aus[i] = FVerworfen[i].load(std::memory_order_relaxed);
    return aus;
}

std::map<int, std::string> Netzstationen::Herkunft() const
{
    std::lock_guard<std::mutex> lock(FHerkunftMutex);
    return FHerkunft;
}

} // namespace station
