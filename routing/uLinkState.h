#pragma once
// Link-state routing on the same network as the distance-vector tables,
// without any widget: every node makes a link-state packet (LSP) of its
// links, the LSPs are flooded hop by hop until every node holds the whole
// map, each node runs Dijkstra over its own database, and its routing table
// comes from its shortest-path tree, in the lines of the distance-vector
// routing tables ("CB3").
//
// All of it is a value (TLsZustand) that the steps change, so that the
// window, back and forward and the scenario files share one state.

#include "uRouting.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A neighbour and the cost of the link to it.
using TNachbar = std::pair<TKnoten, std::int32_t>;

// Every node's links as the links list has them: per neighbour the cheapest
// link below Infinity, in the order of the letters. A link at or above
// Infinity counts as cut, and a link from a node to itself as none.
using TNachbarschaft = TKnotenArray<std::vector<TNachbar>>;

// Reads the links list. Empty lines are skipped; a line that is no link or
// a cost that is no whole number raises the error the round's steps raise.
TNachbarschaft NachbarschaftAusLinks(const AnsiString& links, std::int32_t infinity);

struct TLsp
{
    TKnoten Knoten = kErsterKnoten;
    int Sequenz = 0;
    std::vector<TNachbar> Nachbarn; // in the order of the letters

    bool operator==(const TLsp&) const = default;
};

// "B 2 A1 C2": the node, its sequence number, then neighbour and cost pairs.
AnsiString LspZeile(const TLsp& lsp);
// The LSP a line stands for, or why it is none.
std::optional<TLsp> LspAusZeile(const AnsiString& zeile, QString* grund = nullptr);

// An LSP a node passes on in the next flood, and the neighbour it came from
// (the node itself for its own), which gets no copy back.
struct TWeitergabe
{
    TKnoten Lsp = kErsterKnoten;
    TKnoten Von = kErsterKnoten;

    bool operator==(const TWeitergabe&) const = default;
};

struct TLsZustand
{
    // What each node holds: at most one LSP per node, in letter order.
    TKnotenArray<std::vector<TLsp>> Datenbank;
    // What each node received in the last step (or made) and passes on next.
    TKnotenArray<std::vector<TWeitergabe>> Weiter;
    // How many steps of Dijkstra each node has taken on its database as it
    // is; a database that changes starts its Dijkstra afresh.
    TKnotenArray<int> DijkstraSchritte{};
    // Each node's routing table, one route a line, each line ended by CR LF.
    TKnotenArray<AnsiString> Routing;

    bool operator==(const TLsZustand&) const = default;
};

// One LSP line of each held LSP, CR LF after each: the text of FLsdb[X].
AnsiString DatenbankText(const std::vector<TLsp>& datenbank);

// "LSP erzeugen": a node whose links are not those of its own LSP (or that
// has links and no LSP yet) makes a new one with the next sequence number,
// keeps it and passes it on in the next flood. Returns how many were made.
int LspErzeugen(TLsZustand& z, const TNachbarschaft& netz);

struct TFlutSchritt
{
    int Nachrichten = 0; // LSP copies sent over a link
    int Angenommen = 0;  // copies that were new to their receiver
    int Verworfen = 0;   // duplicates and older sequence numbers
};

// "LSPs fluten": one hop. Every node sends what it is to pass on to each
// neighbour but the one it came from, all at once; a receiver keeps a copy
// whose sequence number is newer than what it holds, and passes that on in
// the next hop. Copies of what it already has, or of older, are dropped.
TFlutSchritt Fluten(TLsZustand& z, const TNachbarschaft& netz);

// Whether a further hop would send nothing.
bool FlutFertig(const TLsZustand& z, const TNachbarschaft& netz);

struct TDijkstraEintrag
{
    TKnoten Knoten = kErsterKnoten;
    std::int32_t Kosten = 0;
    TKnoten Ueber = kErsterKnoten;      // the first hop from the source
    TKnoten Vorgaenger = kErsterKnoten; // the node before it on the path
    unsigned ErsteHops = 0;             // the first hops of all cheapest paths, a bit a node

    bool operator==(const TDijkstraEintrag&) const = default;
};

struct TDijkstra
{
    int Schritte = 0;
    std::vector<TDijkstraEintrag> Permanent;  // in the order made permanent
    std::vector<TDijkstraEintrag> Vorlaeufig; // by cost, then letter

    bool Fertig() const { return Schritte > 0 && Vorlaeufig.empty(); }
};

// Dijkstra for `quelle` over a database, `schritte` steps far (it stops
// early when done). Step 1 makes the source permanent at cost 0; every
// further step makes the cheapest tentative node permanent (on equal cost
// the first in the alphabet) and offers the paths through it to its
// neighbours. A link is used only when the LSPs of both its ends report it.
// Among equally cheap paths the direct link wins, else the first hop first
// in the alphabet among all of them (as distance vector chooses where each
// node's links are listed in the order of the letters).
TDijkstra DijkstraNach(const std::vector<TLsp>& datenbank, TKnoten quelle, int schritte);

// As many steps as the database asks for.
TDijkstra DijkstraGanz(const std::vector<TLsp>& datenbank, TKnoten quelle);

// "Dijkstra": one step for one node; "Dijkstra ganz": all nodes that hold
// an LSP to the end.
void DijkstraSchritt(TLsZustand& z, TKnoten knoten);
void DijkstraAlle(TLsZustand& z);

// The routing table of a (partial) tree: one line per permanent node but the
// source whose cost is below Infinity, in the order of the letters.
AnsiString RoutingAusBaum(const TDijkstra& baum, TKnoten quelle, std::int32_t infinity);

// "Routing-Tabelle": every node's table from its tree as far as it goes.
void RoutingTabellenBilden(TLsZustand& z, std::int32_t infinity);

// The tree's links, as pairs of (node, predecessor), for the picture.
std::vector<std::pair<TKnoten, TKnoten>> BaumKanten(const TDijkstra& baum);

// The state every node reaches on a network: LSPs made and flooded to the
// end, Dijkstra run and the routing tables made.
TLsZustand LinkStateStabil(const TNachbarschaft& netz, std::int32_t infinity);
