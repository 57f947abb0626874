#pragma once
// The whole state of Wegtafel at one moment: the links list, the Infinity
// field and the 21 tables, each as the exact text its field holds. Taking
// a state and putting it back leaves every field as it was.

#include "uLinkState.h"
#include "uRouting.h"

#include <QString>

#include <functional>
#include <vector>

// How many rounds ("RT-Update") ran since the network last changed (its
// links, Infinity or the split horizon switch), and the last of them that
// changed a routing table. It travels with the state through back and
// forward, yet makes no two states differ: a round that changes no table
// stays no step of its own.
struct TRundenStand
{
    int Runden = 0;
    int LetzteAenderung = 0; // 0: none of them did
    // The network the rounds ran on.
    AnsiString Links;
    QString Infinity;
    bool SplitHorizon = false;

    bool operator==(const TRundenStand&) const { return true; }
};

// The links the network picture knows (LinksMerken): those no longer in the
// links list are the cut ones it draws dashed. They travel with the state,
// so that back and forward bring back the picture as it was, yet make no two
// states differ: they only grow along with the links list.
struct TBekannteLinks
{
    std::vector<AnsiString> Links;

    bool operator==(const TBekannteLinks&) const { return true; }
};

// A worksheet's title and task, from the comment block of its file; both
// empty for a state that came from no worksheet.
struct TBlatt
{
    QString Titel;
    QString Aufgabe;

    bool operator==(const TBlatt&) const = default;
};

struct TZustand
{
    AnsiString Links;
    // The field's own text: it may hold characters that no table can.
    QString Infinity = QStringLiteral("16");
    bool SplitHorizon = false;
    TKnotenArray<AnsiString> Nachbarn;
    TKnotenArray<AnsiString> RoutingTabelle;
    TKnotenArray<AnsiString> Verschickt;
    // The link-state window's databases, floods, Dijkstra and tables.
    TLsZustand LinkState;
    TRundenStand Runden;
    TBekannteLinks Bekannt;
    TBlatt Blatt;

    bool operator==(const TZustand&) const = default;
};

// The count after one round that led from `vorher` to `nachher`; it starts
// anew when the network of `vorher` is not the one counted so far.
TRundenStand NachRunde(const TRundenStand& stand, const TZustand& vorher, const TZustand& nachher);

// Whether the last round counted changed no routing table.
bool Stabil(const TRundenStand& stand);

// "bis stabil": runs rounds (runde runs one and gives the count after it)
// until one changes no routing table, at most hoechstens; returns how many
// ran. A network that counts to infinity ends at the cap.
int BisStabil(const std::function<TRundenStand()>& runde, int hoechstens);

// The count for the state shown, as the picture's status line says it:
// "Runde 7 – seit Runde 5 unverändert".
QString RundenText(const TZustand& z);

// The links list and the 21 tables from their memos, and the split horizon
// switch the tables carry; the Infinity text is the caller's, who knows the field.
TZustand TabellenLesen(const TTabellen& t, const QString& infinity);

// Puts the links list and the 21 tables into their memos (the switch is the
// caller's). A memo that already holds its text is not touched, so its cursor
// stays where it was.
void TabellenSchreiben(const TTabellen& t, const TZustand& z);
