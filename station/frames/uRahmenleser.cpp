#include "uRahmenleser.h"

#include "uUtil.h"

#include <algorithm>

namespace station {
namespace {

// The first change after t, or end.
std::span<const Flanke>::iterator nachher(std::span<const Flanke> verlauf, Zeit t)
{
    return std::upper_bound(verlauf.begin(), verlauf.end(), t,
                            [](Zeit z, const Flanke& f) { return z < f.zeit; });
}

// The first change after t to the level, or end.
std::span<const Flanke>::iterator naechste(std::span<const Flanke> verlauf, Zeit t, bool pegel)
{
    return std::find_if(nachher(verlauf, t), verlauf.end(),
                        [pegel](const Flanke& f) { return f.pegel == pegel; });
}

// n bit times, saturated: a bit time may come from a file or another process.
Zeit mal(Zeit n, Zeit bitzeit)
{
    Zeit produkt = 0;
    if (__builtin_mul_overflow(n, bitzeit, &produkt))
        return INT64_MAX;
    return produkt;
}

enum class Vorspann
{
    nein,
    ja,
    offen // the record does not reach far enough to tell
};

// A preamble: on from the start for about 1 T, then off until 40 T past it.
Vorspann istVorspann(std::span<const Flanke> verlauf, Zeit start, Zeit bitzeit, Zeit bis)
{
    const auto aus = naechste(verlauf, start, false);
    if (aus == verlauf.end() || aus->zeit - start < bitzeit / 2)
        return Vorspann::nein;
    // The start may lie near the end of the clock's range (a file's instants):
    // the instant saturates rather than wrap round to before the start.
    const Zeit ruheBis = plusSatt(start, mal(40, bitzeit));
    const auto an = naechste(verlauf, aus->zeit, true);
    if (an != verlauf.end() && an->zeit < std::min(ruheBis, bis))
        return Vorspann::nein;
    return bis >= ruheBis ? Vorspann::ja : Vorspann::offen;
}

} // namespace

Rahmenfelder Felder(const std::array<bool, 20>& bits)
{
    auto feld = [&bits](int erstes, int breite) {
        unsigned wert = 0;
        for (int k = 0; k < breite; ++k)
            wert = (wert << 1) | (bits[static_cast<std::size_t>(erstes - 1 + k)] ? 1u : 0u);
        return static_cast<std::uint8_t>(wert);
    };
    return {feld(1, 4), feld(5, 4), feld(9, 8), feld(17, 4)};
}

bool PruefcodeStimmt(const Rahmenfelder& felder)
{
    const unsigned eingabe = (felder.ziel * 16u + felder.quelle) * 256u + felder.daten;
    return Crc4(static_cast<std::uint16_t>(eingabe)) == felder.pruefcode;
}

GelesenerRahmen Entschluessele(Zeit start, const std::array<bool, 20>& bits)
{
    const Rahmenfelder felder = Felder(bits);
    GelesenerRahmen r;
    r.start = start;
    r.bits = bits;
    r.ziel = felder.ziel;
    r.quelle = felder.quelle;
    r.daten = felder.daten;
    r.pruefcode = felder.pruefcode;
    r.stimmt = PruefcodeStimmt(felder);
    return r;
}

bool PegelBei(std::span<const Flanke> verlauf, Zeit t)
{
    const auto danach = nachher(verlauf, t);
    return danach != verlauf.begin() && std::prev(danach)->pegel;
}

Ruhesuche SucheRuhe(std::span<const Flanke> verlauf, Zeit bitzeit, Zeit ab, Zeit bis)
{
    if (bitzeit < 1)
        return {true, ab};
    const Zeit rahmenlaenge = mal(21, bitzeit);
    Zeit ruhe = ab; // where the present stretch of off began
    if (PegelBei(verlauf, ab)) {
        const auto aus = naechste(verlauf, ab, false);
        if (aus == verlauf.end() || aus->zeit >= bis)
            return {false, std::max(ab, bis)};
        ruhe = aus->zeit;
    }
    for (;;) {
        const auto an = naechste(verlauf, ruhe, true);
        const Zeit ende = an == verlauf.end() ? bis : std::min(an->zeit, bis);
        if (ende - ruhe >= rahmenlaenge)
            return {true, plusSatt(ruhe, rahmenlaenge)};
        if (an == verlauf.end() || an->zeit >= bis)
            return {false, ruhe}; // this stretch may still grow long enough
        const auto aus = naechste(verlauf, an->zeit, false);
        if (aus == verlauf.end() || aus->zeit >= bis)
            return {false, bis};
        ruhe = aus->zeit;
    }
}

Rahmenfolge LiesRahmen(std::span<const Flanke> verlauf, Zeit bitzeit, Zeit ab, Zeit bis,
                       std::size_t hoechstens)
{
    Rahmenfolge folge;
    folge.weiter = std::max(ab, bis);
    if (bitzeit < 1)
        return folge;
    Zeit t = ab;
    while (t < bis) {
        if (folge.rahmen.size() >= hoechstens) {
            folge.weiter = t;
            return folge;
        }
        // A level, not an edge: a line already on at t starts a frame at t.
        Zeit start = t;
        if (!PegelBei(verlauf, t)) {
            const auto an = naechste(verlauf, t, true);
            if (an == verlauf.end() || an->zeit >= bis) {
                folge.weiter = bis;
                return folge;
            }
            start = an->zeit;
        }
        folge.weiter = start;
        if (Leseende(start, bitzeit) > bis)
            return folge;

        std::array<bool, 20> bits{};
        for (int k = 1; k <= 20; ++k)
            bits[static_cast<std::size_t>(k - 1)] = PegelBei(verlauf, Lesezeit(start, bitzeit, k));
        GelesenerRahmen rahmen = Entschluessele(start, bits);
        if (std::none_of(bits.begin(), bits.end(), [](bool b) { return b; })) {
            const Vorspann v = istVorspann(verlauf, start, bitzeit, bis);
            if (v == Vorspann::offen)
                return folge;
            rahmen.praeambel = v == Vorspann::ja;
        }
        folge.rahmen.push_back(rahmen);
        t = Leseende(start, bitzeit);
        folge.weiter = t;
    }
    return folge;
}

} // namespace station
