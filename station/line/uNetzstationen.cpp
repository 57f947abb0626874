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

Netzfehler Netzstationen::PruefePuls(const Netzprobe& probe, std::uint64_t schreiber,
                                     Zeit empfangen, Zeit ungeregelt)
{
    if (const Netzfehler f = PruefeProbe(probe, std::nullopt); f != Netzfehler::Keiner)
        return Zaehle(f);
    if (probe.station == FEigene)
        return Zaehle(Netzfehler::Fremd);
    std::lock_guard<std::mutex> lock(FBindungen);
    if (const auto w = FIdJeSchreiber.find(schreiber); w != FIdJeSchreiber.end()) {
        if (w->second.station != probe.station)
            return Zaehle(Netzfehler::Fremd);
    } else {
        if (FPulsgeberJeId.count(probe.station) != 0)
            return Zaehle(Netzfehler::Fremd);
        if (FIdJeSchreiber.size() >= kNetzSchreiberMax)
            return Zaehle(Netzfehler::Voll);
        FIdJeSchreiber.emplace(schreiber, Bindung{probe.station, ++FMarke});
        FPulsgeberJeId.emplace(probe.station, schreiber);
    }
    // Bounded as the bindings are: one a bound id.
    Puls& p = FPulse[probe.station];
    p.gesendet = probe.gesendet;
    p.empfangen = plusSatt(empfangen, ungeregelt);
    p.ungeregelt = ungeregelt;
    p.herkunft = probe.herkunft;
    return Netzfehler::Keiner;
}

void Netzstationen::NimmPulse()
{
    std::unordered_map<std::uint64_t, Puls> pulse;
    {
        std::lock_guard<std::mutex> lock(FBindungen);
        pulse.swap(FPulse);
        // A pulse alone makes no station: only one whose samples have a
        // writer here (a program that sends pulses in made-up names gets no
        // slot for them).
        std::erase_if(pulse, [&](const auto& e) {
            return FStationen.count(e.first) == 0 && FSchreiberJeId.count(e.first) == 0;
        });
    }
    for (auto& [id, p] : pulse) {
        auto it = FStationen.find(id);
        if (it == FStationen.end()) {
            const int platz = FBus.BelegeFremd();
            if (platz < 0) {
                Zaehle(Netzfehler::Voll);
                continue;
            }
            it = FStationen.emplace(id, Station{}).first;
            it->second.platz = platz;
            std::lock_guard<std::mutex> lock(FHerkunftMutex);
            FHerkunft[platz] = p.herkunft;
        }
        Station& s = it->second;
        s.zuletzt = std::max(s.zuletzt, plusSatt(p.empfangen, -p.ungeregelt));
        s.uhr.Beobachte(p.gesendet, p.empfangen);
        // On the sender's clock, free of the network's jitter. Instants
        // come from another machine: compared before they are subtracted.
        if (s.pulsGesendet != INT64_MIN && p.gesendet > s.pulsGesendet &&
            p.gesendet - s.pulsGesendet < 3600'000 * kMs)
            s.pulsAbstand = p.gesendet - s.pulsGesendet;
        s.pulsGesendet = std::max(s.pulsGesendet, p.gesendet);
    }
}

void Netzstationen::Merke(Station& s, const Netzprobe& probe, std::uint64_t schreiber,
                          std::uint64_t instanz, Zeit empfangen)
{
    s.schreiber = schreiber;
    s.instanz = instanz;
    s.zuletzt = empfangen;
    s.folge = probe.folge;
}

bool Netzstationen::Bilde(Station& s, const Netzprobe& probe, std::uint64_t schreiber,
                          std::uint64_t instanz, Zeit empfangen, Zeit ungeregelt)
{
    Merke(s, probe, schreiber, instanz, empfangen);
    // Mapped between the unslewed clocks, then onto this record's.
    if (!s.uhr.Bilde(probe, plusSatt(empfangen, ungeregelt), FAbbild))
        return false;
    for (Flanke& f : FAbbild)
        f.zeit = plusSatt(f.zeit, -ungeregelt);
    return true;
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
        PruefeProbe(probe, it != FStationen.end() ? it->second.folge : std::nullopt);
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
    if (!Bilde(s, probe, schreiber, instanz, empfangen, ungeregelt))
        return Zaehle(Netzfehler::Zeit);
    // The readers have read up to their horizon: a change entered before it
    // would alter what they read already, half a frame perhaps. A sample
    // that comes that late (held up by a repair or a busy machine) moves
    // later as a whole, a frame whole, if not by more than
    // kNetzSpaetHoechstens; later still, it is dropped and counted. The frames after it move as
    // far, so that none closes up on the one before (its rest would be cut
    // short); after a pause the move is dropped again.
    // A sample that goes on where the station's last one ended (the rest of
    // a frame whose sender was held up while entering it, or the next
    // frame) keeps at least that one's offset: mapped by the delay of its
    // own packet, faster than the first one's, it would close up on it and
    // cut its bits short.
    if (!FAbbild.empty() && s.letzteFern != INT64_MIN) {
        const Zeit vorn = probe.flanken.front().zeit;
        const Zeit rahmen = 24 * (Zeit{1'000'000'000} / std::max<std::int32_t>(probe.baud, 1));
        if (vorn >= s.letzteFern && vorn <= plusSatt(s.letzteFern, rahmen)) {
            // vorn - letzteFern lies in 0 .. rahmen here.
            const Zeit erwartet = plusSatt(s.letzte.zeit, vorn - s.letzteFern);
            if (FAbbild.front().zeit < erwartet &&
                FAbbild.front().zeit >= plusSatt(erwartet, -kNetzAnschlussHoechstens)) {
                const Zeit spaeter = erwartet - FAbbild.front().zeit;
                for (Flanke& f : FAbbild)
                    f.zeit = plusSatt(f.zeit, spaeter);
            }
        }
    }
    if (!probe.flanken.empty())
        s.letzteFern = probe.flanken.back().zeit;
    if (!FAbbild.empty()) {
        if (s.verschub > 0 && FAbbild.front().zeit > plusSatt(s.letzte.zeit, kRege))
            s.verschub = 0;
        const Zeit ende = FAbbild.back().zeit;
        for (Flanke& f : FAbbild)
            f.zeit = plusSatt(f.zeit, s.verschub);
        const Zeit horizont = FBus.Horizont() + kNetzSpaetRand;
        if (FAbbild.front().zeit < horizont) {
            // Instants come from other machines: compared before they are
            // subtracted.
            const bool zuSpaet =
                FAbbild.front().zeit < horizont - (kNetzSpaetHoechstens - s.verschub);
            if (zuSpaet) {
                s.letzte = {ende, false};
                return Zaehle(Netzfehler::Spaet);
            }
            const Zeit spaeter = horizont - FAbbild.front().zeit;
            s.verschub += spaeter;
            for (Flanke& f : FAbbild)
                f.zeit = plusSatt(f.zeit, spaeter);
            FVerschoben.fetch_add(1, std::memory_order_relaxed);
        }
        s.letzte = {ende, FAbbild.back().pegel};
    }
    if (!s.bremse.Lasse(FAbbild))
        return Zaehle(Netzfehler::Flut);
    for (const Flanke& f : FAbbild)
        FBus.SetzeFremd(s.platz, f.zeit, f.pegel);
    if (!FAbbild.empty()) {
        s.versatz = FAbbild.back().zeit - probe.flanken.back().zeit;
        std::lock_guard<std::mutex> lock(FAnkerMutex);
        FAnker = {probe.station, *s.versatz};
        FAnkerBis = FAbbild.back().zeit;
    }
    return Netzfehler::Keiner;
}

std::optional<Netzanker> Netzstationen::AnkerBei(Zeit t) const
{
    std::lock_guard<std::mutex> lock(FAnkerMutex);
    if (FAnker.station == 0 || t > plusSatt(FAnkerBis, kRege))
        return std::nullopt;
    return FAnker;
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
                for (auto* jeId : {&FSchreiberJeId, &FPulsgeberJeId}) {
                    const auto b = jeId->find(it->second.station);
                    if (b != jeId->end() && b->second == it->first)
                        jeId->erase(b);
                }
                it = FIdJeSchreiber.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& [id, wer] : weg) {
        const auto it = FStationen.find(id);
        // A station heard by its pulses alone so far goes with either
        // writer of its program.
        if (it != FStationen.end() && (it->second.schreiber == wer || it->second.schreiber == 0))
            LasseGehen(it);
    }
}

void Netzstationen::Raeume(Zeit nun)
{
    const std::size_t stationen = FStationen.size() + 1;
    for (auto it = FStationen.begin(); it != FStationen.end();) {
        const auto weiter = std::next(it);
        const Station& s = it->second;
        const bool rege = s.letzte.pegel || nun < plusSatt(s.letzte.zeit, kRege);
        if (nun - s.zuletzt > (rege ? kStille : RuhigeStille(stationen, s.pulsAbstand)))
            LasseGehen(it);
        it = weiter;
    }
    if (FStoerung.platz >= 0 && nun - FStoerung.zuletzt > kStilleStoerung) {
        {
            std::lock_guard<std::mutex> lock(FBindungen);
            if (FStoerSchreiber == FStoerung.schreiber)
                FStoerSchreiber = 0;
        }
        LasseStoerungGehen();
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
    if (probe.anker == 0) {
        if (!Bilde(s, probe, schreiber, instanz, empfangen, ungeregelt))
            return Zaehle(Netzfehler::Zeit);
    } else {
        // On a station's clock: entered with the offset of that station's
        // changes here (this station's own: its record less the unslewed
        // clock). A station not heard sending yet gives none.
        std::optional<Zeit> versatz;
        if (FEigene != 0 && probe.anker == FEigene) {
            versatz = -ungeregelt;
        } else if (const auto it = FStationen.find(probe.anker); it != FStationen.end()) {
            versatz = it->second.versatz;
        }
        if (!versatz)
            return Zaehle(Netzfehler::Zeit);
        Merke(s, probe, schreiber, instanz, empfangen);
        FAbbild.clear();
        for (const Netzflanke& f : probe.flanken)
            FAbbild.push_back({plusSatt(f.zeit, *versatz), f.pegel});
        // Nothing reaches further into the future than a mapped sample may.
        if (!FAbbild.empty() &&
            FAbbild.back().zeit > plusSatt(empfangen, kVoraus + Uhrabgleich::kNachlauf))
            return Zaehle(Netzfehler::Zeit);
    }
    // Noise that comes after the readers' horizon is dropped and counted:
    // entered there it would alter what they have read, half a frame
    // perhaps, and moved later it would hit other bits than the window that
    // sent it judged.
    if (!FAbbild.empty() && FAbbild.front().zeit < FBus.Horizont() + kNetzSpaetRand)
        return Zaehle(Netzfehler::Spaet);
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
