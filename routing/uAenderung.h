#pragma once
// What a step changed, line by line, so the window can mark it.

#include "uZustand.h"

#include <vector>

struct TZeilenAenderung
{
    enum TArt
    {
        Neu,      // no line for its first letter was there before
        Geaendert // took the place of a line for the same first letter
    };

    int Zeile = 0; // index in the table after the step
    TArt Art = Neu;

    bool operator==(const TZeilenAenderung&) const = default;
};

// The lines of `nachher` that `vorher` did not hold, in line order. Lines are
// matched as whole texts, each line of `vorher` at most once; a line left over
// counts as changed when a line of `vorher` with the same first letter (the
// same destination, or the same neighbour) is left over too, and as new
// otherwise. A line that only moved, as in the sort, is neither; a line that
// went away is gone from the table and is not listed.
std::vector<TZeilenAenderung> GeaenderteZeilen(const AnsiString& vorher, const AnsiString& nachher);

struct TMarken
{
    TKnotenArray<std::vector<TZeilenAenderung>> Nachbarn;
    TKnotenArray<std::vector<TZeilenAenderung>> RoutingTabelle;
    TKnotenArray<std::vector<TZeilenAenderung>> Verschickt;
    // Nodes with a table whose text differs in any way, lines that went away
    // or only moved included.
    TKnotenArray<bool> KnotenGeaendert;
};

TMarken Markieren(const TZustand& vorher, const TZustand& nachher);
