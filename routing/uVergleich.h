#pragma once
// Distance vector and link state side by side: both run from the same state
// after a change of the network until they are stable, counted the same way.

#include "uLinkState.h"
#include "uZustand.h"

#include <QString>

struct TVerfahren
{
    // Distance vector: the rounds until the last one that changed a routing
    // table. Link state: its steps ("LSP erzeugen", each hop of "LSPs
    // fluten", "Dijkstra ganz", "Routing-Tabelle").
    int Schritte = 0;
    int Fluten = 0; // link state: hops that sent something
    // Distance vector: routing tables sent to a neighbour; link state: LSP
    // copies sent over a link.
    int Nachrichten = 0;
    bool Stabil = true; // false: still changing after the last round tried
    // After how many of its rounds or steps a node held a wrong route (see
    // TabelleRichtig), and after how many one of its routes ran in a loop.
    TKnotenArray<int> Falsch{};
    TKnotenArray<int> Schleife{};
};

struct TVergleich
{
    TVerfahren Distanzvektor;
    TVerfahren LinkState;
    TKnotenArray<bool> Beteiligt{}; // nodes with a link before or after the change
};

// Both ways from the same state: the network the neighbour tables know (what
// distance vector was last told, with link state settled on it) and the links
// list as it is now. Distance vector runs rounds with the state's Infinity
// and split horizon until one changes no routing table, at most
// `hoechstRunden`; link state makes its LSPs, floods until quiet, runs
// Dijkstra and makes its tables. Works on copies; raises what a round raises.
TVergleich Vergleichen(const TZustand& z, int hoechstRunden = 100);

// The figures as a small table, columns apart by tabs, to paste into a worksheet.
QString VergleichTabelle(const TVergleich& v);

// Whether a node's routing table is right for the network: every node it
// reaches below Infinity is listed at the cost of a shortest path, over a
// first hop on such a path, and no other route lies below Infinity. A line
// that is no route entry is wrong.
bool TabelleRichtig(const AnsiString& tabelle, TKnoten knoten, const TNachbarschaft& netz,
                    std::int32_t infinity);

// Whether one of the node's routes below Infinity, followed from table to
// table, comes back to a node it passed.
bool InSchleife(const TKnotenArray<AnsiString>& tabellen, TKnoten knoten, std::int32_t infinity);
