// Frames read from any record of line levels, against the reading rule
// applied to the record directly: a frame starts at the first instant the
// line is on, its bits are the levels at 1.5 T to 20.5 T after that, the next
// start is looked for from 22.5 T on, and its fields and check come from the
// bits by polynomial division. Reading a record in two goes, the first up to
// an earlier horizon and then on from where it stopped, gives the same frames
// as reading it whole. A pause to read from, in a record that begins
// inside the traffic, is one where the line is off for a frame's length.

#include "pruefe.h"
#include "uRahmenleser.h"

#include <vector>

namespace {

using station::Flanke;
using station::GelesenerRahmen;
using station::Zeit;

// The level at t: that of the last change at or before t, off before the first.
bool pegel(const std::vector<Flanke>& verlauf, Zeit t)
{
    bool an = false;
    for (const Flanke& f : verlauf) {
        if (f.zeit > t)
            break;
        an = f.pegel;
    }
    return an;
}

// The first instant at or after t at which the line is on, or -1.
Zeit erstesEin(const std::vector<Flanke>& verlauf, Zeit t)
{
    if (pegel(verlauf, t))
        return t;
    for (const Flanke& f : verlauf) {
        if (f.zeit > t && f.pegel)
            return f.zeit;
    }
    return -1;
}

std::vector<Flanke> bis(const std::vector<Flanke>& verlauf, Zeit grenze)
{
    std::vector<Flanke> teil;
    for (const Flanke& f : verlauf) {
        if (f.zeit <= grenze)
            teil.push_back(f);
    }
    return teil;
}

bool gleich(const GelesenerRahmen& a, const GelesenerRahmen& b)
{
    return a.start == b.start && a.bits == b.bits && a.stimmt == b.stimmt &&
           a.praeambel == b.praeambel;
}

void pruefeFolge(const std::vector<Flanke>& verlauf, Zeit takt, Zeit ab, Zeit ende,
                 const station::Rahmenfolge& folge)
{
    PRUEFE(folge.weiter >= ab);
    if (takt < 1) {
        PRUEFE(folge.rahmen.empty());
        return;
    }
    Zeit suche = ab;
    for (const GelesenerRahmen& r : folge.rahmen) {
        PRUEFE(r.start == erstesEin(verlauf, suche));
        const Zeit leseende = suche = station::Leseende(r.start, takt);
        PRUEFE(leseende <= ende && leseende <= folge.weiter);
        std::uint32_t zahl = 0;
        for (int k = 1; k <= 20; ++k) {
            const bool bit = pegel(verlauf, station::Lesezeit(r.start, takt, k));
            PRUEFE(r.bits[static_cast<std::size_t>(k - 1)] == bit);
            zahl = (zahl << 1) | (bit ? 1u : 0u);
        }
        PRUEFE(r.ziel == (zahl >> 16) && r.quelle == ((zahl >> 12) & 0xF));
        PRUEFE(r.daten == ((zahl >> 4) & 0xFF) && r.pruefcode == (zahl & 0xF));
        PRUEFE(r.stimmt == (referenzCrc(zahl >> 4) == (zahl & 0xF)));
        // A preamble reads as twenty 0 bits.
        PRUEFE(!r.praeambel || zahl == 0);
    }
    // What is left: no start before the horizon, or one whose frame the
    // record does not hold whole yet, where the next reading begins.
    const Zeit naechster = erstesEin(verlauf, suche);
    if (naechster >= 0 && naechster < ende)
        PRUEFE(folge.weiter == naechster);
    else
        PRUEFE(folge.weiter == std::max(suche, ende));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Eingabe eingabe(data, size);
    // A bit time of a few nanoseconds keeps records short; below 1 nothing is read.
    const Zeit takt = static_cast<Zeit>(eingabe.byte() % 40) - 2;
    const Zeit ab = eingabe.zahl<std::uint16_t>() % 2000;
    Zeit ende1 = eingabe.zahl<std::uint16_t>() % 4000;
    Zeit ende2 = eingabe.zahl<std::uint16_t>() % 4000;
    if (ende1 > ende2)
        std::swap(ende1, ende2);

    // Changes of the whole line, alternating, at rising instants.
    std::vector<Flanke> verlauf;
    bool an = eingabe.byte() % 2 != 0;
    Zeit t = 0;
    while (!eingabe.leer() && verlauf.size() < 400) {
        t += 1 + eingabe.byte();
        verlauf.push_back({t, an});
        an = !an;
    }

    // A pause found is a stretch of 21 T off, within what the record holds;
    // the line may come on again right at its end.
    const station::Ruhesuche ruhe = station::SucheRuhe(verlauf, takt, ab, ende2);
    PRUEFE(ruhe.ab >= ab);
    if (takt >= 1 && ruhe.gefunden) {
        const Zeit von = ruhe.ab - 21 * takt;
        PRUEFE(von >= ab && ruhe.ab <= std::max(ab, ende2) && !pegel(verlauf, von));
        for (const Flanke& f : verlauf)
            PRUEFE(!(f.pegel && f.zeit > von && f.zeit < ruhe.ab));
    } else if (takt >= 1) {
        PRUEFE(ruhe.ab <= std::max(ab, ende2));
    }

    const station::Rahmenfolge ganz = station::LiesRahmen(verlauf, takt, ab, ende2);
    pruefeFolge(verlauf, takt, ab, ende2, ganz);

    // First as far as a record final up to ende1 holds, then on from there.
    const std::vector<Flanke> frueh = bis(verlauf, ende1);
    const station::Rahmenfolge erst = station::LiesRahmen(frueh, takt, ab, ende1);
    const station::Rahmenfolge dann = station::LiesRahmen(verlauf, takt, erst.weiter, ende2);
    std::vector<GelesenerRahmen> beide = erst.rahmen;
    beide.insert(beide.end(), dann.rahmen.begin(), dann.rahmen.end());
    PRUEFE(beide.size() == ganz.rahmen.size());
    for (std::size_t i = 0; i < beide.size(); ++i)
        PRUEFE(gleich(beide[i], ganz.rahmen[i]));
    PRUEFE(dann.weiter == ganz.weiter);
    return 0;
}
