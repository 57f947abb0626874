#include "uStoerung.h"

#include <algorithm>
#include <cmath>

namespace station {
namespace {

// The schedule is drawn one second at a time, each second from a seed of
// its own: a span is then drawn from the seconds it touches, and the
// pulses do not depend on where an earlier call began. Gaps between pulses
// are exponential within each second; as the process has no memory, the
// seconds joined are the same random process as one long draw.
constexpr Zeit kFenster = 1'000'000'000;

std::uint64_t mische(std::uint64_t x)
{
    // splitmix64: the same numbers on every system and standard library.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

Zeit abgerundet(Zeit t, Zeit schritt)
{
    const Zeit q = t / schritt;
    return (t % schritt != 0 && t < 0) ? (q - 1) * schritt : q * schritt;
}

int rate(const Stoerplan& plan)
{
    return std::clamp(plan.proMinute, 0, kStoerungHoechstensProMinute);
}

// The pulse starts of the second that begins at fenster, appended.
void ziehe(const Stoerplan& plan, Zeit fenster, std::vector<Zeit>& aus)
{
    const double mittel = 60.0 * 1e9 / rate(plan); // mean gap in ns
    std::uint64_t zustand = mische(plan.saat ^ mische(static_cast<std::uint64_t>(fenster)));
    double t = 0;
    for (;;) {
        zustand = mische(zustand);
        // Uniform in (0, 1]: never the logarithm of 0.
        const double u = (static_cast<double>(zustand >> 11) + 1.0) * 0x1.0p-53;
        t += -std::log(u) * mittel;
        if (t >= static_cast<double>(kFenster))
            return;
        aus.push_back(fenster + static_cast<Zeit>(t));
    }
}

} // namespace

Zeit Pulslaenge(int laenge, Zeit bitzeit)
{
    const Zeit hundertstel = std::clamp(laenge, 1, kStoerungHoechstensLaenge);
    return std::max<Zeit>(1, std::max<Zeit>(bitzeit, 0) * hundertstel / 100);
}

std::vector<Zeit> Pulsbeginne(const Stoerplan& plan, Zeit von, Zeit bis)
{
    std::vector<Zeit> aus;
    if (rate(plan) == 0 || bis <= von)
        return aus;
    std::vector<Zeit> fenster;
    for (Zeit f = abgerundet(von, kFenster); f < bis; f += kFenster) {
        fenster.clear();
        ziehe(plan, f, fenster);
        for (const Zeit t : fenster) {
            if (t >= von && t < bis)
                aus.push_back(t);
        }
    }
    return aus;
}

std::vector<Stoerpuls> Stoerstrecken(const Stoerplan& plan, Zeit von, Zeit bis)
{
    std::vector<Stoerpuls> aus;
    if (rate(plan) == 0 || bis <= von)
        return aus;
    const Zeit laenge = Pulslaenge(plan.laenge, plan.bitzeit);
    // A pulse begins a stretch unless one began within a pulse's length
    // before it (all pulses are equally long): one look back decides.
    const std::vector<Zeit> vorher = Pulsbeginne(plan, von - laenge, von);
    Zeit letzterBeginn = vorher.empty() ? von - laenge - 1 : vorher.back();
    std::vector<Zeit> beginne = Pulsbeginne(plan, von, bis);
    // The last stretch runs on while pulses follow within a length of each
    // other; it is followed a second at a time past bis.
    Zeit gezogenBis = bis;
    std::size_t i = 0;
    while (i < beginne.size()) {
        const Zeit t = beginne[i++];
        if (t - letzterBeginn <= laenge) {
            if (!aus.empty())
                aus.back().bis = t + laenge;
        } else if (t < bis) {
            aus.push_back({t, t + laenge});
        } else {
            break; // a new stretch past the span: not this call's
        }
        letzterBeginn = t;
        if (i == beginne.size() && !aus.empty() && aus.back().bis >= gezogenBis) {
            const std::vector<Zeit> mehr = Pulsbeginne(plan, gezogenBis, gezogenBis + kFenster);
            beginne.insert(beginne.end(), mehr.begin(), mehr.end());
            gezogenBis += kFenster;
        }
    }
    return aus;
}

Stoerpuls PulsJetzt(const Stoerplan& plan, Zeit jetzt, Zeit frei)
{
    const Zeit laenge = Pulslaenge(plan.laenge, plan.bitzeit);
    const Zeit von = std::max(jetzt, plusSatt(frei, std::max(laenge, plan.bitzeit)));
    return {von, von + laenge};
}

void FuegeEin(std::vector<Stoerpuls>& strecken, Stoerpuls puls)
{
    if (puls.bis <= puls.von)
        return;
    // The first stretch that ends at or after the pulse's start, and the
    // first that begins after its end: those between are joined with it.
    auto erste = std::lower_bound(strecken.begin(), strecken.end(), puls.von,
                                  [](const Stoerpuls& s, Zeit t) { return s.bis < t; });
    auto hinter = std::upper_bound(erste, strecken.end(), puls.bis,
                                   [](Zeit t, const Stoerpuls& s) { return t < s.von; });
    if (erste != hinter) {
        puls.von = std::min(puls.von, erste->von);
        puls.bis = std::max(puls.bis, std::prev(hinter)->bis);
    }
    const auto stelle = strecken.erase(erste, hinter);
    strecken.insert(stelle, puls);
}

} // namespace station
