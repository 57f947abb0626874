#include "uKlassenstand.h"

#include "uUtil.h"

#include <algorithm>
#include <cstdlib>

namespace station {
namespace {

// How long a slot's levels are kept while its rate is not known: a preamble
// at the slowest rate (1 bit/s) spans 41 s.
constexpr Zeit kOhneRateBehalten = 60'000'000'000;

struct Vorspann
{
    bool gefunden = false;
    Zeit start = 0;
    Zeit bitzeit = 0;
};

// The first preamble at or after ab in a slot's own levels: on for one bit
// time, off for forty, on again with the text's first frame. Nothing else a
// sender drives looks like it: within a frame no level lasts 20 bit times,
// and between frames the line is off for 3. Bit times are whole
// milliseconds; one measured on a network bus is rounded to them.
Vorspann findeVorspann(const std::vector<Flanke>& f, Zeit ab)
{
    for (std::size_t i = 1; i + 2 < f.size(); ++i) {
        if (f[i].zeit < ab || !f[i].pegel || f[i - 1].pegel || f[i + 1].pegel || !f[i + 2].pegel)
            continue;
        const Zeit an = f[i + 1].zeit - f[i].zeit;
        const Zeit aus = f[i + 2].zeit - f[i + 1].zeit;
        if (an <= 0 || std::llabs(aus - 40 * an) > an / 2)
            continue;
        const Zeit bitzeit = an >= kMs / 2 ? std::max<Zeit>(kMs, (an + kMs / 2) / kMs * kMs) : an;
        return {true, f[i].zeit, bitzeit};
    }
    return {};
}

// Where a preamble at another rate than bitzeit may have begun that the
// record does not yet show whole: the slot's last pulse, off since for less
// than forty times its length up to the horizon. -1 for none.
Zeit offenerVorspann(const std::vector<Flanke>& f, Zeit bitzeit, Zeit horizont)
{
    const std::size_t n = f.size();
    if (n < 2 || f[n - 1].pegel || !f[n - 2].pegel)
        return -1;
    const Zeit an = f[n - 1].zeit - f[n - 2].zeit;
    if (an <= 0 || an == bitzeit || horizont - f[n - 1].zeit > 40 * an + an / 2)
        return -1;
    return f[n - 2].zeit;
}

// Drops what lies before t, keeping the level there as the first entry. A
// change at t itself stays, after the level before it: a frame held back
// there may be a preamble's pulse, which is known by the off before it.
void vergissBis(std::vector<Flanke>& f, Zeit t)
{
    const auto rest =
        std::lower_bound(f.begin(), f.end(), t, [](const Flanke& x, Zeit z) { return x.zeit < z; });
    if (rest == f.begin())
        return;
    const bool pegel = std::prev(rest)->pegel;
    f.erase(f.begin(), rest);
    const bool wechsel = !f.empty() && f.front().zeit == t;
    f.insert(f.begin(), Flanke{wechsel ? t - 1 : t, pegel});
}

// The first instant from suche on at which the line is on; -1: none yet.
Zeit erstesAn(const TLeitungsverlauf& verlauf, Zeit suche)
{
    if (verlauf.PegelBei(suche))
        return suche;
    const std::size_t i = verlauf.ErsteFlankeNach(suche);
    if (i < verlauf.Flanken().size() && verlauf.Flanken()[i].pegel)
        return verlauf.Flanken()[i].zeit;
    return -1;
}

// The frame a receiver at bit time t reads off the whole line from start.
GelesenerRahmen liesAb(const TLeitungsverlauf& verlauf, Zeit start, Zeit t)
{
    std::array<bool, 20> bits{};
    for (int k = 1; k <= 20; ++k)
        bits[static_cast<std::size_t>(k - 1)] = verlauf.PegelBei(Lesezeit(start, t, k));
    return Entschluessele(start, bits);
}

void zaehle(Stoerbilanz& bilanz, Pruefurteil urteil)
{
    ++bilanz.getroffen;
    switch (urteil) {
    case Pruefurteil::Heil:
        ++bilanz.heil;
        break;
    case Pruefurteil::Erkannt:
        ++bilanz.erkannt;
        break;
    case Pruefurteil::Uebersehen:
        ++bilanz.uebersehen;
        break;
    }
}

} // namespace

std::int32_t RateAus(Zeit bitzeit)
{
    if (bitzeit <= 0)
        return 0;
    for (const std::int32_t rate : kRaten) {
        if (BitzeitNs(rate) == bitzeit)
            return rate;
    }
    return static_cast<std::int32_t>((1'000'000'000 + bitzeit / 2) / bitzeit);
}

std::vector<Spur> SpurenDerKlasse(const std::vector<Stationsstand>& stationen, int stoerplatz)
{
    std::vector<Spur> spuren;
    for (const Stationsstand& s : stationen) {
        const QString name =
            s.herkunft.isEmpty() ? QStringLiteral("Platz %1").arg(s.platz) : s.herkunft;
        const auto gleich = std::find_if(spuren.begin(), spuren.end(),
                                         [&](const Spur& x) { return x.platz == s.platz; });
        if (gleich != spuren.end())
            gleich->name = name;
        else
            spuren.push_back({s.platz, name, false});
    }
    if (stoerplatz >= 0)
        spuren.push_back({stoerplatz, QStringLiteral("Störung"), true});
    return spuren;
}

int TKlassenstand::Zeile(int platz, const QString& herkunft, std::uint64_t besitzer)
{
    Platz& p = FPlaetze[platz];
    if (p.zeile >= 0 && FZeilen[static_cast<std::size_t>(p.zeile)].herkunft == herkunft)
        return p.zeile;
    // Heard before the network bus named it: the same station.
    if (p.zeile >= 0 && FZeilen[static_cast<std::size_t>(p.zeile)].herkunft.isEmpty()) {
        FZeilen[static_cast<std::size_t>(p.zeile)].herkunft = herkunft;
        return p.zeile;
    }
    if (p.zeile >= 0) {
        // Another station on the slot: the one before has left, and the
        // new one's rate is its own.
        FZeilen[static_cast<std::size_t>(p.zeile)].gegangen = true;
        FZeilen[static_cast<std::size_t>(p.zeile)].treibt = false;
        p.bitzeit = 0;
        p.zuletzt = -1;
    }
    // A station that comes back to its slot takes up its row again.
    const auto alt = std::find_if(FZeilen.begin(), FZeilen.end(), [&](const Stationsstand& z) {
        return z.platz == platz && z.herkunft == herkunft && z.besitzer == besitzer;
    });
    if (alt != FZeilen.end()) {
        alt->gegangen = false;
        p.zeile = static_cast<int>(alt - FZeilen.begin());
        return p.zeile;
    }
    Stationsstand neu;
    neu.platz = platz;
    neu.herkunft = herkunft;
    neu.besitzer = besitzer;
    FZeilen.push_back(neu);
    p.zeile = static_cast<int>(FZeilen.size() - 1);
    return p.zeile;
}

void TKlassenstand::FolgeBesitzern(const std::map<int, std::uint64_t>& besitzer)
{
    for (auto& [platz, p] : FPlaetze) {
        if (p.zeile < 0 || platz == FStoerplatz)
            continue;
        Stationsstand& z = FZeilen[static_cast<std::size_t>(p.zeile)];
        const auto it = besitzer.find(platz);
        const std::uint64_t jetzt = it == besitzer.end() ? 0 : it->second;
        if (jetzt != 0 && (z.besitzer == 0 || z.besitzer == jetzt)) {
            z.besitzer = jetzt;
            z.gegangen = false;
            continue;
        }
        z.gegangen = true;
        z.treibt = false;
        if (jetzt != 0) {
            // Another process took the slot: what it drives from now on is
            // a new station's, read at the rate it sends at.
            p = Platz{};
        }
    }
}

void TKlassenstand::Folge(const TLeitungsverlauf& verlauf,
                          const std::map<int, std::uint64_t>* besitzer)
{
    FGelesen.clear();
    FKollidiert.clear();
    if (!verlauf.HatAufzeichnung())
        return;
    const Zeit horizont = verlauf.Horizont();
    const std::map<int, std::string>& herkunft = verlauf.Netz().herkunft;
    const bool mitNetz = verlauf.HatNetz();
    const auto herkunftVon = [&](int platz) {
        const auto it = herkunft.find(platz);
        return mitNetz && it != herkunft.end() ? QString::fromStdString(it->second) : QString();
    };
    const bool mitBesitzern = !mitNetz && besitzer != nullptr;
    const auto besitzerVon = [&](int platz) -> std::uint64_t {
        if (!mitBesitzern)
            return 0;
        const auto it = besitzer->find(platz);
        return it == besitzer->end() ? 0 : it->second;
    };
    // Before the levels: a station that left lets its slot go, so that the
    // next process's levels there get a row of their own.
    if (mitBesitzern)
        FolgeBesitzern(*besitzer);

    // Every station the network bus names has a row, before it sends.
    if (mitNetz) {
        for (const auto& [platz, name] : herkunft) {
            if (platz != FStoerplatz)
                Zeile(platz, QString::fromStdString(name));
        }
    }

    const std::deque<Platzflanke>& plaetze = verlauf.Plaetze();
    const Zeit anfang = FSeit != LLONG_MIN            ? FSeit
                        : verlauf.Abdeckung().empty() ? horizont
                                                      : verlauf.Abdeckung().front().von;
    auto it = std::upper_bound(plaetze.begin(), plaetze.end(), FSeit,
                               [](Zeit t, const Platzflanke& f) { return t < f.zeit; });
    for (; it != plaetze.end() && it->zeit <= horizont; ++it) {
        if (it->platz == FStoerplatz)
            continue;
        Platz& p = FPlaetze[it->platz];
        if (p.zeile < 0 && !it->pegel)
            continue; // a slot never heard until it drives the line
        // A station that has left may still have levels on their way: they
        // are its own, not a new station's.
        if (p.zeile < 0)
            Zeile(it->platz, herkunftVon(it->platz), besitzerVon(it->platz));
        else if (mitNetz && herkunft.count(it->platz) != 0)
            Zeile(it->platz, herkunftVon(it->platz));
        if (!p.offen.empty() && p.offen.back().pegel == it->pegel)
            continue;
        // A slot's first change after the record began: it was off before
        // (the record names the level of every slot that ever drove the
        // line where it begins), and the change is an edge a preamble may
        // begin with.
        if (p.offen.empty() && it->zeit > anfang)
            p.offen.push_back({anfang, false});
        p.offen.push_back({it->zeit, it->pegel});
        if (p.pegel && !it->pegel)
            p.zuletzt = it->zeit;
        p.pegel = it->pegel;
    }
    FSeit = std::max(FSeit, horizont);

    for (auto& [platz, p] : FPlaetze) {
        if (p.zeile < 0)
            continue;
        Lies(platz, p, verlauf);
        if (p.bitzeit > 0)
            LiesNachlauf(platz, p, verlauf, std::min(horizont, p.weiter));
        Stationsstand& zeile = FZeilen[static_cast<std::size_t>(p.zeile)];
        zeile.treibt = p.pegel && !zeile.gegangen;
        zeile.zuletzt = p.pegel ? horizont : p.zuletzt;
        if (mitNetz && herkunftVon(platz) != zeile.herkunft) {
            zeile.gegangen = true;
            zeile.treibt = false;
        }
    }
}

void TKlassenstand::Lies(const TLeitungsverlauf& verlauf,
                         std::vector<std::pair<GelesenerRahmen, Zeit>>& rahmen,
                         std::vector<Kollisionsmeldung>& kollisionen)
{
    Folge(verlauf, FMitBesitzern ? &FBesitzer : nullptr);
    // Station by station as read; the line's frames go in time order.
    std::stable_sort(FGelesen.begin(), FGelesen.end(),
                     [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
    std::stable_sort(FKollidiert.begin(), FKollidiert.end(),
                     [](const auto& a, const auto& b) { return a.zeit < b.zeit; });
    rahmen.insert(rahmen.end(), FGelesen.begin(), FGelesen.end());
    kollisionen.insert(kollisionen.end(), FKollidiert.begin(), FKollidiert.end());
}

void TKlassenstand::Lies(int platz, Platz& p, const TLeitungsverlauf& verlauf)
{
    const Zeit horizont = verlauf.Horizont();
    for (;;) {
        if (p.offen.empty())
            return;
        if (p.bitzeit == 0) {
            const Vorspann v = findeVorspann(p.offen, p.offen.front().zeit);
            if (!v.gefunden) {
                vergissBis(p.offen, horizont - kOhneRateBehalten);
                return;
            }
            p.bitzeit = v.bitzeit;
            p.weiter = v.start;
        }
        // A text at another rate ends the reading at the old one where it
        // begins.
        Zeit bis = horizont;
        Vorspann wechsel = findeVorspann(p.offen, p.weiter);
        while (wechsel.gefunden && wechsel.bitzeit == p.bitzeit)
            wechsel = findeVorspann(p.offen, wechsel.start + 1);
        if (wechsel.gefunden)
            bis = wechsel.start;
        Rahmenfolge folge = LiesRahmen(p.offen, p.bitzeit, p.weiter, bis);
        // A text at a slower rate begins with a preamble whose pulse is a
        // start bit at the old one, read as a frame long before the forty
        // bit times off that tell it a preamble are on the record: the
        // whole text was then read at the old rate. A pulse that may be
        // one waits until that is known.
        if (!wechsel.gefunden) {
            const Zeit offen = offenerVorspann(p.offen, p.bitzeit, horizont);
            if (offen >= p.weiter &&
                std::any_of(folge.rahmen.begin(), folge.rahmen.end(),
                            [&](const GelesenerRahmen& r) { return r.start == offen; }))
                folge = LiesRahmen(p.offen, p.bitzeit, p.weiter, offen);
        }
        for (const GelesenerRahmen& r : folge.rahmen) {
            if (r.praeambel) {
                LiesNachlauf(platz, p, verlauf, r.start);
                FGelesen.emplace_back(r, p.bitzeit);
                p.gelesen = r.start;
                p.stoerkette = false;
            } else {
                Nimm(platz, p, r, verlauf);
            }
            p.vorher = r.start;
        }
        p.weiter = folge.weiter;
        if (!wechsel.gefunden) {
            vergissBis(p.offen, p.weiter);
            return;
        }
        p.bitzeit = wechsel.bitzeit;
        p.weiter = wechsel.start;
        vergissBis(p.offen, p.weiter);
    }
}

void TKlassenstand::Nimm(int platz, Platz& p, const GelesenerRahmen& gesendet,
                         const TLeitungsverlauf& verlauf)
{
    const Zeit t = p.bitzeit;
    Stationsstand& zeile = FZeilen[static_cast<std::size_t>(p.zeile)];
    ++zeile.gesendet;
    zeile.quelle = gesendet.quelle;
    zeile.bitzeit = t;

    // What every receiver at this rate read for it. A receiver that read
    // the frame before looks for the next start bit 22.5 bit times after it
    // took the last one, and takes the first instant from there on at which
    // the line is on: where noise came in the rest before, a frame no one
    // sent, read whole in the rest, after which it looks on from that one's
    // end; where the line is on within this frame, this frame from there,
    // out of step, as it may go on doing for the frames after. The rest
    // before may be longer than the sender's three bit times (a preamble's
    // forty, a sender late for its schedule), never long enough for another
    // station's frame; after a longer pause the receiver is in step again.
    Zeit start = gesendet.start;
    bool dazwischen = false;
    if (p.vorher >= 0 && p.gelesen >= 0) {
        if (gesendet.start - p.vorher < kFolgtHoechstens * t) {
            dazwischen = LiesDazwischen(platz, p, verlauf, gesendet.start, gesendet.start);
            const Zeit an = erstesAn(verlauf, Leseende(p.gelesen, t));
            if (an >= 0 && an < gesendet.start + 21 * t)
                start = an;
        } else {
            LiesNachlauf(platz, p, verlauf, gesendet.start);
        }
    }
    p.gelesen = start;
    const GelesenerRahmen empfangen = liesAb(verlauf, start, t);
    const Pruefurteil urteil = Beurteile(&gesendet, empfangen);
    FGelesen.emplace_back(empfangen, t);
    if (urteil == Pruefurteil::Heil)
        ++zeile.heil;
    else
        ++zeile.beschaedigt;
    if (urteil == Pruefurteil::Uebersehen)
        ++zeile.uebersehen;

    // Who else drove the line from the start bit read to the last bit; looked
    // back a frame for one that came on before.
    bool andere = false;
    bool stoerung = start != gesendet.start && (p.stoerkette || dazwischen);
    for (const int anderer :
         TreibendePlaetze(verlauf.Plaetze(), start - 24 * t, start, gesendet.start + 21 * t)) {
        if (anderer == FStoerplatz)
            stoerung = true;
        else if (anderer != platz)
            andere = true;
    }
    p.stoerkette = stoerung && !andere;
    if (andere) {
        ++zeile.kollisionen;
        FKollidiert.push_back({gesendet.start, 21 * t, false});
    } else if (stoerung) {
        zaehle(FStoerung, urteil);
    }

    // Sent to the others by the address it gave, as it sent it.
    for (std::size_t i = 0; i < FZeilen.size(); ++i) {
        Stationsstand& z = FZeilen[i];
        if (static_cast<int>(i) != p.zeile && !z.gegangen && z.quelle >= 0 &&
            FuerDieseStation(gesendet.ziel, static_cast<std::uint8_t>(z.quelle), false))
            ++z.anSie;
    }
}

bool TKlassenstand::LiesDazwischen(int platz, Platz& p, const TLeitungsverlauf& verlauf, Zeit anVor,
                                   Zeit endeBis)
{
    const Zeit t = p.bitzeit;
    bool stoerung = false;
    // Each read moves the search on by 22.5 bit times, so a rest holds a
    // few at most; the bound only guards.
    for (int runde = 0; runde < 4; ++runde) {
        const Zeit an = erstesAn(verlauf, Leseende(p.gelesen, t));
        if (an < 0 || an >= anVor || Leseende(an, t) > endeBis)
            break;
        // Another station's frame there: the receivers are in step with
        // that one, which its own row reads.
        bool vonStoerung = false;
        bool fremd = false;
        for (const int wer :
             TreibendePlaetze(verlauf.Plaetze(), an - 24 * t, an, Leseende(an, t))) {
            if (wer == FStoerplatz)
                vonStoerung = true;
            else if (wer != platz)
                fremd = true;
        }
        if (fremd)
            break;
        const GelesenerRahmen empfangen = liesAb(verlauf, an, t);
        FGelesen.emplace_back(empfangen, t);
        p.gelesen = an;
        if (vonStoerung || p.stoerkette) {
            zaehle(FStoerung, Beurteile(nullptr, empfangen));
            stoerung = true;
        }
    }
    return stoerung;
}

void TKlassenstand::LiesNachlauf(int platz, Platz& p, const TLeitungsverlauf& verlauf, Zeit bis)
{
    if (p.vorher < 0 || p.gelesen < 0 || p.nachlauf == p.vorher)
        return;
    const Zeit t = p.bitzeit;
    if (bis < p.vorher + kFolgtHoechstens * t)
        return;
    LiesDazwischen(platz, p, verlauf, p.vorher + 21 * t, bis);
    p.nachlauf = p.vorher;
    p.stoerkette = false;
}

} // namespace station
