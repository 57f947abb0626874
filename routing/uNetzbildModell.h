#pragma once
// What the network picture shows, without any drawing: the nodes, the links
// of the links list, and for one node the arrows to where its routing table
// sends each destination.

#include "uRouting.h"

#include <QPointF>
#include <QString>
#include <cstdint>
#include <vector>

// A line that is not drawn, and why.
struct TFehlzeile
{
    int Zeile = 0; // from 1, as the user counts
    AnsiString Text;
    QString Grund;
};

struct TVerbindung
{
    TKnoten Von = kErsterKnoten;
    TKnoten Nach = kErsterKnoten;
    std::int32_t Kosten = 0;
    int Zeile = 0;
    // Among the links between the same two nodes: this one's number and how
    // many there are, so that the picture can draw them apart.
    int Nummer = 0;
    int Anzahl = 1;
};

struct TNetzModell
{
    std::vector<TVerbindung> Verbindungen;
    // How many link ends each node has; a node without any stands alone.
    TKnotenArray<int> Grad;
    std::vector<TFehlzeile> Fehler;
};

// Empty lines are skipped without a word: leaving the list removes them.
TNetzModell NetzAusLinks(const AnsiString& links);

struct TZiel
{
    TKnoten Ziel = kErsterKnoten;
    std::int32_t Kosten = 0;
    bool Unendlich = false; // the cost is at or above Infinity
};

// One arrow from the node to a next hop, with every destination sent that way.
struct TPfeil
{
    TKnoten Ueber = kErsterKnoten;
    std::vector<TZiel> Ziele;

    // True when every destination on it is at Infinity.
    bool NurUnendlich() const;
};

struct TPfeilModell
{
    std::vector<TPfeil> Pfeile; // in the order their next hops first appear
    std::vector<TFehlzeile> Fehler;
    bool InfinityGueltig = true; // else no cost counts as at Infinity
};

TPfeilModell PfeileAusTabelle(const AnsiString& routingTabelle, const AnsiString& infinity);

// Where a node stands until it is dragged: the default network drawn
// without crossings.
QPointF StandardLage(TKnoten knoten);

// The text under the picture: what was not drawn, else how to use it.
QString StatusText(const TNetzModell& netz, TKnoten gewaehlt, const TPfeilModell* pfeile);
