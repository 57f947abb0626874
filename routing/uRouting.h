#pragma once
// Wegtafel's routing logic, without any widget: synchronous distance-vector
// routing among the nodes A to G, run by hand one step at a time. Every table
// is a memo (any platform::TStrings) and its lines are its
// entries; the steps keep no copy of any table, so whatever the user types
// between two steps is what the next step works on.
//
// Entry formats (positions from 1):
//   link             "AB1"  ends A and B, cost from position 3
//   neighbour entry  "B1"   neighbour B, cost from position 2
//   route entry      "CB3"  destination C, next hop B, cost from position 3
//
// A step that meets a text it cannot use raises a platform::Exception and
// stops there; what it has written so far stays.

#include "platform/ansi.h"
#include "platform/exceptions.h"
#include "platform/memo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

using platform::AnsiString;

// A node is named by its letter.
using TKnoten = char;
inline constexpr TKnoten kErsterKnoten = 'A';
inline constexpr TKnoten kLetzterKnoten = 'G';
inline constexpr std::size_t kAnzahlKnoten = kLetzterKnoten - kErsterKnoten + 1;

// The nodes in letter order, the order every step goes through them.
inline constexpr auto kAlleKnoten = [] {
    std::array<TKnoten, kAnzahlKnoten> knoten{};
    for (std::size_t i = 0; i < kAnzahlKnoten; ++i)
        knoten[i] = static_cast<TKnoten>(kErsterKnoten + static_cast<int>(i));
    return knoten;
}();

constexpr bool IstKnoten(char c)
{
    return c >= kErsterKnoten && c <= kLetzterKnoten;
}

// One element per node, indexed by the node letter itself. A character that
// names no node throws std::out_of_range rather than reach past the array;
// the steps check every letter before they index, so that is a program error.
template <class T> class TKnotenArray
{
public:
    T& operator[](TKnoten knoten) { return FElemente.at(Index(knoten)); }
    const T& operator[](TKnoten knoten) const { return FElemente.at(Index(knoten)); }
    bool operator==(const TKnotenArray&) const = default;

private:
    static std::size_t Index(TKnoten knoten)
    {
        // Codes below 'A' wrap to huge indices, which at() refuses.
        return std::size_t{static_cast<unsigned char>(knoten)} - std::size_t{kErsterKnoten};
    }

    std::array<T, kAnzahlKnoten> FElemente{};
};

// A line that breaks the entry formats: a character that names no node where
// a node letter belongs, or a line too short to hold its letters.
class EEintragFehler : public platform::Exception
{
public:
    using Exception::Exception;
};

// Everything a round works on: the links list, the three tables of every
// node, and the Infinity field, whose text is read anew at every comparison.
struct TTabellen
{
    platform::TStrings* Routen = nullptr;
    TKnotenArray<platform::TStrings*> Nachbarn;
    TKnotenArray<platform::TStrings*> RoutingTabelle;
    TKnotenArray<platform::TStrings*> Verschickt;
    std::function<AnsiString()> InfinityText;
    // Split horizon: step 5 passes over a received route whose next hop is
    // the receiving node itself. Off, every step keeps its plain rule.
    bool SplitHorizon = false;
};

// The links list, the 21 tables and the Infinity text in memory rather than
// in a window's memos: for rounds run apart from the window (a comparison,
// tests, the fuzz target).
struct TTabellenImSpeicher
{
    platform::TStringMemo Routen;
    TKnotenArray<platform::TStringMemo> Nachbarn, RoutingTabelle, Verschickt;
    AnsiString Inf;
    bool SplitHorizon = false;

    // Points into this object: valid while it lives where it is.
    TTabellen Tabellen();
};

// The cost of a route entry: its text from position 3 to the end, converted.
std::int32_t Kosten(const AnsiString& eintrag);

// The link cost of a neighbour entry: its text from position 2 to the end.
std::int32_t NachbarKosten(const AnsiString& eintrag);

// Index of the first line of a routing table whose first character is the
// destination; the rest of each line is not looked at.
std::optional<int> SucheZiel(const platform::TStrings& routingTabelle, char ziel);

// Enters a route: appended when its destination is new, put in the place of
// the line held for it only when strictly cheaper. The route's cost is
// converted before that of the line held.
void RouteEintragen(platform::TStrings& routingTabelle, const AnsiString& route);

// The six steps of a round, in the order of a round, each over the nodes
// A to G and each table's lines in order.
void NachbarnEintragen(const TTabellen& t);             // 1: links --> neighbour tables
void TabellenVersenden(const TTabellen& t);             // 2: routing table --> sent table
void RoutingTabellenLoeschen(const TTabellen& t);       // 3
void DirekteRoutenEintragen(const TTabellen& t);        // 4
void EmpfangeneTabellenVerarbeiten(const TTabellen& t); // 5 (honours SplitHorizon)
void RoutingTabellenSortieren(const TTabellen& t);      // 6: by character code

// Steps 1 to 6; an error ends the round at the failing step.
void Runde(const TTabellen& t);

// Neighbour, routing and sent table of every node; the links list stays.
void AlleTabellenLoeschen(const TTabellen& t);

// Deletes the empty lines of the links list. The empty rest after a final
// line break is no line and stays.
void LinksBereinigen(platform::TStrings& routen);
