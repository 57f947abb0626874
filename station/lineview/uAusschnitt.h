#pragma once
// The stretch of time that the line picture shows, and the arithmetic that
// moves it: zooming, following the present, and the scroll bar over the
// time kept.

#include "uAufzeichnung.h" // Zeit, kMs

namespace station {

// The stretch of time shown: spanne up to rechts.
struct Ausschnitt
{
    Zeit rechts = 0;
    Zeit spanne = 2000 * kMs;
    bool live = true; // the right edge follows the present
    Zeit links() const { return rechts - spanne; }
};

// Zooms by faktor (above 1: out) about the instant anker, within the spans
// allowed; a stretch that follows the present keeps its right edge there.
void Zoome(Ausschnitt& ausschnitt, double faktor, Zeit anker, Zeit kleinste, Zeit groesste);

// Where a stretch that follows the present puts its right edge.
struct Gegenwart
{
    Zeit verzug = 0; // how far the right edge lags the clock, smoothed
    Zeit rechts = 0;
};
// The right edge runs with the clock jetzt, as far behind it as the record's
// horizon lags, so the picture moves evenly and reaches its right edge. A lag
// that grows is taken at once, one that shrinks by a sixteenth of the
// difference per step; without a record there is no lag.
Gegenwart FolgeGegenwart(Zeit jetzt, Zeit horizont, bool mitAufzeichnung, Zeit verzugBisher);

// The scroll bar over the time kept, in milliseconds from its oldest instant
// anfang up to the horizon or the right edge shown, whichever is later; its
// value is the left edge shown, held within its range.
struct Rollbalken
{
    int maximum = 0;
    int seite = 1;   // page step: the span shown
    int schritt = 1; // single step: a tenth of a page
    int wert = 0;
};
Rollbalken Rollbereich(const Ausschnitt& ausschnitt, Zeit anfang, Zeit horizont);
// The right edge for the scroll bar's value wert.
Zeit RechtsBeiRollwert(int wert, Zeit anfang, Zeit spanne);

} // namespace station
