#pragma once
// A line picture's source played by the test: a line built in advance, a
// record horizon and a clock that the test moves on, reads and collisions it
// hands in.

#include "linienbau.h"
#include "mTLeitungsverlauf.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

class TestQuelle : public station::Leitungsquelle
{
public:
    using Zeit = station::Zeit;

    std::vector<station::Flanke> linie; // the whole line, in time order
    // Each station slot's own changes, in time order; empty: the source
    // knows only the whole line.
    std::vector<station::Platzflanke> plaetze;
    bool mitAufzeichnung = true;
    Zeit jetzt = 0;
    Zeit verzug = 0; // the record's horizon lags the clock by this
    Einstellung einstellung{linienbau::kMs, 3, false};
    std::vector<station::Empfangslesung> lesungen;
    std::vector<station::Kollisionsmeldung> kollisionen;
    // What a network bus tells of itself; none: the line is no network bus.
    std::optional<station::Netzstand> netz;
    int abrufe = 0;

    Zeit HoleVerlauf(Zeit seit, std::vector<station::Flanke>& aus) override
    {
        ++abrufe;
        if (!mitAufzeichnung)
            return -1;
        const Zeit horizont = jetzt - verzug;
        auto nach = [](Zeit t, const station::Flanke& f) { return t < f.zeit; };
        // As a bus's record: the level at seit first, then the changes.
        if (horizont > seit) {
            aus.push_back({seit, station::PegelBei(linie, seit)});
            aus.insert(aus.end(), std::upper_bound(linie.begin(), linie.end(), seit, nach),
                       std::upper_bound(linie.begin(), linie.end(), horizont, nach));
        }
        return horizont;
    }
    Zeit HoleVerlaufMitPlaetzen(Zeit seit, std::vector<station::Flanke>& aus,
                                std::vector<station::Platzflanke>& platzAus) override
    {
        const Zeit horizont = HoleVerlauf(seit, aus);
        if (horizont < 0)
            return horizont;
        // Every slot's level at seit, then its changes up to the horizon.
        std::map<int, bool> pegel;
        for (const station::Platzflanke& f : plaetze) {
            if (f.zeit <= seit)
                pegel[f.platz] = f.pegel;
            else
                pegel.try_emplace(f.platz, false);
        }
        for (const auto& [platz, an] : pegel)
            platzAus.push_back({seit, platz, an});
        for (const station::Platzflanke& f : plaetze)
            if (f.zeit > seit && f.zeit <= horizont)
                platzAus.push_back(f);
        return horizont;
    }
    std::uint64_t HoleLesungen(std::uint64_t ab, std::vector<station::Empfangslesung>& aus) override
    {
        for (std::size_t i = ab; i < lesungen.size(); ++i)
            aus.push_back(lesungen[i]);
        return lesungen.size();
    }
    std::uint64_t HoleKollisionen(std::uint64_t ab,
                                  std::vector<station::Kollisionsmeldung>& aus) override
    {
        for (std::size_t i = ab; i < kollisionen.size(); ++i)
            aus.push_back(kollisionen[i]);
        return kollisionen.size();
    }
    Einstellung HoleEinstellung() override { return einstellung; }
    bool HoleNetzstand(station::Netzstand& aus) override
    {
        if (netz)
            aus = *netz;
        return netz.has_value();
    }
    Zeit Jetzt() override { return jetzt; }

    // What the receiver reads of the line for a frame that starts at start.
    station::Empfangslesung lies(Zeit start) const
    {
        station::Empfangslesung l;
        l.start = start;
        l.bitzeit = einstellung.bitzeit;
        for (int k = 1; k <= 20; ++k) {
            const Zeit t = station::Lesezeit(start, einstellung.bitzeit, k);
            l.lesezeit[static_cast<std::size_t>(k - 1)] = t;
            l.pegel[static_cast<std::size_t>(k - 1)] = station::PegelBei(linie, t);
        }
        return l;
    }
};
