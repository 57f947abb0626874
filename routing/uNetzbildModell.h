#pragma once
// What the network picture shows, without any drawing: the nodes, the links
// of the links list, and for one node the arrows to where its routing table
// sends each destination.

#include "uRouting.h"
#include "uZustand.h"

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
    // Links cut from the list, drawn dashed until they are put back; their
    // Zeile is 0. No pair of nodes is both here and in Verbindungen.
    std::vector<TVerbindung> Gekappt;
    // How many link ends each node has; a node without any stands alone.
    TKnotenArray<int> Grad;
    std::vector<TFehlzeile> Fehler;
};

// Empty lines are skipped without a word: leaving the list removes them.
// `gekappt` are well-formed link lines no longer in the list (GekappteLinks),
// in Gekappt in their order.
TNetzModell NetzAusLinks(const AnsiString& links, const std::vector<AnsiString>& gekappt = {});

// The links the picture knows: for every pair of nodes that ever had one, the
// last link line seen for it. Merges the well-formed lines of a links list.
void LinksMerken(std::vector<AnsiString>& bekannt, const AnsiString& links);

// The links that the neighbour tables still speak of ("C1" in B's table: the
// link BC1), as link lines: what a loaded network had before its links changed.
AnsiString LinksAusNachbarn(const TKnotenArray<AnsiString>& nachbarn);

// The known links whose pair of nodes has no link in the list any more.
std::vector<AnsiString> GekappteLinks(const std::vector<AnsiString>& bekannt,
                                      const AnsiString& links);

// A links list without its line `zeile` (from 1), and with a link put back at its end.
AnsiString OhneZeile(const AnsiString& links, int zeile);
AnsiString MitLink(const AnsiString& links, const AnsiString& link);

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

// A worksheet's title and task as the picture's status line names them;
// empty for a state that came from no worksheet.
QString BlattText(const TBlatt& blatt);

// The text under the picture: what was not drawn, else how to use it.
QString StatusText(const TNetzModell& netz, TKnoten gewaehlt, const TPfeilModell* pfeile);
