/*
 * Moves the shown stretch of time: zooming about an anchor, a right edge that trails the clock by
 * a smoothed lag, and the mapping between that stretch and a scroll bar counted in whole
 * milliseconds from the oldest instant kept, which RechtsBeiRollwert inverts.
 */
#include "uAusschnitt.h"

#include <algorithm>

namespace station {

void Zoome(Ausschnitt& ausschnitt, double faktor, Zeit anker, Zeit kleinste, Zeit groesste)
{
    const Zeit alt = ausschnitt.spanne;
    // Raising the upper bound to kleinste keeps the clamp's range valid when groesste is below it.
    const Zeit neu = std::clamp(static_cast<Zeit>(static_cast<double>(alt) * faktor), kleinste,
                                std::max(kleinste, groesste));
    if (ausschnitt.live || neu == alt) {
        ausschnitt.spanne = neu;
        return;
    }
    // The instant under the anchor stays where it is.
    const double anteil = static_cast<double>(ausschnitt.rechts - anker) / static_cast<double>(alt);
    // Example: span 2000 ms, anchor 500 ms left of rechts gives anteil 0.25; a new span of 4000 ms
    // puts rechts 1000 ms past the anchor.
    ausschnitt.rechts = anker + static_cast<Zeit>(anteil * static_cast<double>(neu));
    ausschnitt.spanne = neu;
}

Gegenwart FolgeGegenwart(Zeit jetzt, Zeit horizont, bool mitAufzeichnung, Zeit verzugBisher)
{
    const Zeit verzug = mitAufzeichnung ? std::max<Zeit>(0, jetzt - horizont) : 0;
    Gegenwart g;
    // Example: a lag of 160 ms falling to 0 becomes 150 ms on this step.
    g.verzug = verzug > verzugBisher ? verzug : verzugBisher - (verzugBisher - verzug) / 16;
    g.rechts = jetzt - g.verzug;
    return g;
}

Rollbalken Rollbereich(const Ausschnitt& ausschnitt, Zeit anfang, Zeit horizont)
{
    const Zeit ende = std::max(horizont, ausschnitt.rechts);
    Rollbalken r;
    r.maximum = static_cast<int>(std::max<Zeit>(0, (ende - anfang - ausschnitt.spanne) / kMs));
    r.seite = static_cast<int>(std::max<Zeit>(1, ausschnitt.spanne / kMs));
    r.schritt = std::max(1, r.seite / 10);
    r.wert = std::clamp(static_cast<int>((ausschnitt.links() - anfang) / kMs), 0, r.maximum);
    return r;
}

Zeit RechtsBeiRollwert(int wert, Zeit anfang, Zeit spanne)
{
    // The scroll value is the left edge in ms from anfang, so the span is added back.
    return anfang + static_cast<Zeit>(wert) * kMs + spanne;
}

} // namespace station
